// The events of the XML reader, names and attributes as written.
#pragma once

#include <span>
#include <string_view>

namespace vellor {

// One attribute of a start tag: its name as written and its value, references resolved.
struct XmlAttribute {
  std::string_view name;
  std::string_view value;
};

// Receives the events of the XML tokenizer: names and attributes as written, before any
// namespace is resolved. Names, attributes and texts are valid during the call only. Character
// data of one text node arrives in one call, references resolved.
class XmlTokenHandler {
 public:
  virtual ~XmlTokenHandler() = default;
  virtual void startElement(std::string_view name, std::span<const XmlAttribute> attributes) = 0;
  virtual void endElement(std::string_view name) = 0;
  virtual void text(std::string_view /*text*/) {}
  virtual void cdata(std::string_view /*text*/) {}
  virtual void comment(std::string_view /*text*/) {}
  virtual void processingInstruction(std::string_view /*target*/, std::string_view /*data*/) {}
};

}  // namespace vellor

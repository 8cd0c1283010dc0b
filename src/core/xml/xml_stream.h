// The streaming XML parser: byte-order marks, UTF-16 and namespaces over the XML reader.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/xml/xml_limits.h"
#include "core/xml/xml_name.h"
#include "core/xml/xml_tokenizer.h"

namespace vellor {

// The attributes of one start tag, valid during the call that hands them over.
class XmlAttributes {
 public:
  // Attributes as the reader met them, their numbers resolved through `scope` when asked for.
  XmlAttributes(std::span<const XmlAttribute> attributes, const XmlNamespaceScope& scope)
      : _attributes(attributes), _scope(&scope) {}
  // Attributes with their numbers resolved already, `ids[i]` that of attribute i.
  XmlAttributes(std::span<const XmlAttribute> attributes, std::span<const XmlNameId> ids)
      : _attributes(attributes), _ids(ids.data()) {}

  // The attribute with this qualified name as written.
  [[nodiscard]] std::optional<std::string_view> get(std::string_view qualifiedName) const {
    for (const XmlAttribute& attribute : _attributes) {
      if (attribute.name == qualifiedName) return attribute.value;
    }
    return std::nullopt;
  }
  // The attribute whose name has this number in the reader's vocabulary.
  [[nodiscard]] std::optional<std::string_view> get(XmlNameId id) const {
    for (std::size_t i = 0; i < _attributes.size(); ++i) {
      if (this->id(i) == id) return _attributes[i].value;
    }
    return std::nullopt;
  }
  [[nodiscard]] std::size_t size() const { return _attributes.size(); }
  [[nodiscard]] std::string_view name(std::size_t i) const { return _attributes[i].name; }
  [[nodiscard]] std::string_view value(std::size_t i) const { return _attributes[i].value; }
  // The number of attribute i's name in the reader's vocabulary.
  [[nodiscard]] XmlNameId id(std::size_t i) const {
    return _ids != nullptr ? _ids[i] : _scope->attributeId(_attributes[i].name);
  }

 private:
  std::span<const XmlAttribute> _attributes;
  const XmlNamespaceScope* _scope = nullptr;
  const XmlNameId* _ids = nullptr;
};

// Receives the events of a streamed XML document. Element names come with the namespace their
// prefix is bound to and their number in the reader's vocabulary. Character data of one text node arrives in
// one call, references resolved. XmlStreamReader calls a handler of a final class directly, without a virtual
// call.
class XmlEventHandler {
 public:
  virtual ~XmlEventHandler() = default;
  virtual void startElement(const XmlName& name, const XmlAttributes& attributes) = 0;
  virtual void endElement(const XmlName& name) = 0;
  virtual void text(std::string_view /*text*/) {}
  virtual void cdata(std::string_view /*text*/) {}
  virtual void comment(std::string_view /*text*/) {}
  virtual void processingInstruction(std::string_view /*target*/, std::string_view /*data*/) {}
};

// Strict, streaming XML parser over XmlReader: checks UTF-8 strictly (DecodingError), drops a
// leading byte-order mark, enforces well-formedness (XmlError) and refuses a document type with an
// internal subset; reads UTF-16 parts as the same text in UTF-8 and resolves every name to its
// namespace and its number in the reader's vocabulary.
class XmlStreamParser {
 public:
  XmlStreamParser(XmlEventHandler& handler, std::string partName, XmlVocabulary vocabulary = {});
  ~XmlStreamParser();
  XmlStreamParser(const XmlStreamParser&) = delete;
  XmlStreamParser& operator=(const XmlStreamParser&) = delete;

  void feed(std::string_view bytes);
  // Ends the document; throws XmlError when it is incomplete.
  void finish();

 private:
  struct State;
  std::unique_ptr<State> _state;
};

// Parses a whole document held in memory.
void parseXml(std::string_view bytes, XmlEventHandler& handler, std::string partName,
              XmlVocabulary vocabulary = {});

}  // namespace vellor

// The streaming XML parser: byte-order marks, UTF-16 and namespaces over the XML reader.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/xml/xml_name.h"

namespace vellor {

// Largest text node, CDATA section or single piece of markup a parser accepts (RangeError beyond).
constexpr std::size_t maxXmlTextSize = 64u * 1024 * 1024;

// The attributes of one start tag: name and value pairs, then nullptr.
class XmlAttributes {
 public:
  XmlAttributes(const char** pairs, const XmlNamespaceScope& scope) : _pairs(pairs), _scope(&scope) {}
  // The attribute with this qualified name as written.
  [[nodiscard]] std::optional<std::string_view> get(std::string_view qualifiedName) const;
  // The attribute with this name, matched as XmlName::is matches (by namespace and local name
  // where the name is in a namespace the reader's table names).
  [[nodiscard]] std::optional<std::string_view> get(const XmlQName& name) const;
  [[nodiscard]] std::size_t size() const;
  [[nodiscard]] std::string_view name(std::size_t i) const { return _pairs[2 * i]; }
  [[nodiscard]] std::string_view value(std::size_t i) const { return _pairs[2 * i + 1]; }
  // The name of attribute i with its namespace.
  [[nodiscard]] XmlName resolvedName(std::size_t i) const { return _scope->attributeName(name(i)); }

 private:
  const char** _pairs;
  const XmlNamespaceScope* _scope;
};

// Receives the events of a streamed XML document. Element names come with the namespace their
// prefix is bound to. Character data of one text node arrives in one call, references resolved.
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
// internal subset; reads UTF-16 parts as the same text in UTF-8 and resolves the namespaces of every
// name to the ids of the reader's namespace table.
class XmlStreamParser {
 public:
  XmlStreamParser(XmlEventHandler& handler, std::string partName, XmlNamespaces namespaces = {});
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
              XmlNamespaces namespaces = {});

}  // namespace vellor

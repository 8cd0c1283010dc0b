// A small document tree of an XML part, built from the parser's events.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/xml/xml_name.h"

namespace vellor {

// One node of a small document tree built from the parser's events.
struct XmlNode {
  enum class Kind { element, text, cdata, comment, processingInstruction };

  struct Attribute {
    std::string name;  // qualified name as written
    std::string value;
    XmlNs ns = XmlNs::none;
  };

  Kind kind = Kind::element;
  std::string name;        // qualified name of an element, target of a processing instruction
  XmlNs ns = XmlNs::none;  // namespace of an element
  std::string text;        // text of a text, cdata or comment node, data of a processing instruction
  std::vector<Attribute> attributes;
  XmlNode* parent = nullptr;
  std::vector<XmlNode*> children;

  [[nodiscard]] bool isElement() const { return kind == Kind::element; }
  // The element's name with its namespace.
  [[nodiscard]] XmlName elementName() const { return XmlName{name, xmlLocalName(name), ns}; }
  [[nodiscard]] bool is(const XmlQName& wanted) const { return isElement() && elementName().is(wanted); }
  // The attribute with this qualified name as written.
  [[nodiscard]] std::optional<std::string_view> attribute(std::string_view qualifiedName) const;
  // The attribute with this name, matched as XmlName::is matches.
  [[nodiscard]] std::optional<std::string_view> attribute(const XmlQName& wanted) const;
  // Direct child elements with the name, in order.
  [[nodiscard]] std::vector<const XmlNode*> childElements(const XmlQName& wanted) const;
  [[nodiscard]] const XmlNode* firstChildElement(const XmlQName& wanted) const;
  // All descendant elements with the name, in document order (no recursion).
  [[nodiscard]] std::vector<const XmlNode*> descendants(const XmlQName& wanted) const;
  [[nodiscard]] const XmlNode* firstDescendant(const XmlQName& wanted) const;
};

// A document tree for small parts. Nodes live in one arena, so neither building nor destroying the
// tree recurses per nesting level.
class XmlDocument {
 public:
  // Names are resolved to the ids of `namespaces`. Throws DecodingError, XmlError.
  static XmlDocument parse(std::string_view bytes, std::string partName, XmlNamespaces namespaces = {});

  // The document node (an element without a name) whose children are the top-level nodes.
  [[nodiscard]] const XmlNode& document() const { return _nodes.front(); }
  [[nodiscard]] const XmlNode& rootElement() const;

 private:
  XmlDocument() = default;

  std::deque<XmlNode> _nodes;
  friend class XmlTreeBuilder;
};

}  // namespace vellor

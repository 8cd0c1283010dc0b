#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellor {

// One node of a small document tree built from the parser's events.
struct XmlNode {
  enum class Kind { element, text, cdata, comment, processingInstruction };

  Kind kind = Kind::element;
  std::string name;  // qualified name of an element, target of a processing instruction
  std::string text;  // text of a text, cdata or comment node, data of a processing instruction
  std::vector<std::pair<std::string, std::string>> attributes;
  XmlNode* parent = nullptr;
  std::vector<XmlNode*> children;

  [[nodiscard]] bool isElement() const { return kind == Kind::element; }
  [[nodiscard]] std::optional<std::string_view> attribute(std::string_view qualifiedName) const;
  // The attribute whose local name is given and whose prefix is bound, on this element or an
  // ancestor, to the namespace URI.
  [[nodiscard]] std::optional<std::string_view> attributeNs(std::string_view localName,
                                                            std::string_view namespaceUri) const;
  // Direct child elements with the qualified name, in order.
  [[nodiscard]] std::vector<const XmlNode*> childElements(std::string_view qualifiedName) const;
  [[nodiscard]] const XmlNode* firstChildElement(std::string_view qualifiedName) const;
  // All descendant elements with the qualified name, in document order (no recursion).
  [[nodiscard]] std::vector<const XmlNode*> descendants(std::string_view qualifiedName) const;
  [[nodiscard]] const XmlNode* firstDescendant(std::string_view qualifiedName) const;
};

// A document tree for small parts. Nodes live in one arena, so neither building nor destroying the
// tree recurses per nesting level.
class XmlDocument {
 public:
  // Throws DecodingError, XmlError.
  static XmlDocument parse(std::string_view bytes, std::string partName);

  // The document node (an element without a name) whose children are the top-level nodes.
  [[nodiscard]] const XmlNode& document() const { return _nodes.front(); }
  [[nodiscard]] const XmlNode& rootElement() const;

 private:
  XmlDocument() = default;

  std::deque<XmlNode> _nodes;
  friend class XmlTreeBuilder;
};

}  // namespace vellor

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
    XmlNameId id = xmlOtherName;  // its number in the reader's vocabulary
  };

  Kind kind = Kind::element;
  std::string name;             // qualified name of an element, target of a processing instruction
  XmlNameId id = xmlOtherName;  // number of an element's name in the reader's vocabulary
  std::string text;             // text of a text, cdata or comment node, data of a processing instruction
  std::vector<Attribute> attributes;
  XmlNode* parent = nullptr;
  std::vector<XmlNode*> children;

  [[nodiscard]] bool isElement() const { return kind == Kind::element; }
  // An element whose name has this number.
  [[nodiscard]] bool is(XmlNameId wanted) const { return isElement() && id == wanted; }
  // The attribute with this qualified name as written.
  [[nodiscard]] std::optional<std::string_view> attribute(std::string_view qualifiedName) const;
  // The attribute whose name has this number.
  [[nodiscard]] std::optional<std::string_view> attribute(XmlNameId wanted) const;
  // Direct child elements with the name, in order.
  [[nodiscard]] std::vector<const XmlNode*> childElements(XmlNameId wanted) const;
  [[nodiscard]] const XmlNode* firstChildElement(XmlNameId wanted) const;
  // All descendant elements with the name, in document order (no recursion).
  [[nodiscard]] std::vector<const XmlNode*> descendants(XmlNameId wanted) const;
  [[nodiscard]] const XmlNode* firstDescendant(XmlNameId wanted) const;
};

// A document tree for small parts. Nodes live in one arena, so neither building nor destroying the
// tree recurses per nesting level.
class XmlDocument {
 public:
  // Names get their numbers in `vocabulary`; a name the reader does not know is xmlOtherName, and
  // only the names a vocabulary registers can be looked for. Throws DecodingError, XmlError.
  static XmlDocument parse(std::string_view bytes, std::string partName, XmlVocabulary vocabulary = {});

  // The document node (an element without a name) whose children are the top-level nodes.
  [[nodiscard]] const XmlNode& document() const { return _nodes.front(); }
  [[nodiscard]] const XmlNode& rootElement() const;

 private:
  XmlDocument() = default;

  std::deque<XmlNode> _nodes;
  friend class XmlTreeBuilder;
};

}  // namespace vellor

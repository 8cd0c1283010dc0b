#include "core/xml/xml_document.h"

#include "core/errors.h"
#include "core/xml/xml_stream.h"

namespace vellor {

namespace {

constexpr std::string_view xmlNamespaceUri = "http://www.w3.org/XML/1998/namespace";

// Calls `visit` on every descendant of `node` in document order until it returns false. Walks
// with an explicit stack, so deep documents cannot exhaust the call stack.
template <typename Visit>
void walkDescendants(const XmlNode& node, Visit&& visit) {
  std::vector<std::pair<const XmlNode*, std::size_t>> stack;
  stack.emplace_back(&node, 0);
  while (!stack.empty()) {
    auto& [parent, next] = stack.back();
    if (next == parent->children.size()) {
      stack.pop_back();
      continue;
    }
    const XmlNode* child = parent->children[next++];
    if (!visit(*child)) {
      return;
    }
    if (!child->children.empty()) {
      stack.emplace_back(child, 0);
    }
  }
}

}  // namespace

// Builds a document's nodes from the parser's events.
class XmlTreeBuilder : public XmlEventHandler {
 public:
  explicit XmlTreeBuilder(std::deque<XmlNode>& nodes) : _nodes(nodes) {
    _current = &_nodes.emplace_back();
  }

  void startElement(std::string_view name, const XmlAttributes& attributes) override {
    XmlNode& node = _add(XmlNode::Kind::element, name, {});
    const std::size_t count = attributes.size();
    node.attributes.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      node.attributes.emplace_back(attributes.name(i), attributes.value(i));
    }
    _current = &node;
  }
  void endElement(std::string_view) override { _current = _current->parent; }
  void text(std::string_view text) override { _add(XmlNode::Kind::text, {}, text); }
  void cdata(std::string_view text) override { _add(XmlNode::Kind::cdata, {}, text); }
  void comment(std::string_view text) override { _add(XmlNode::Kind::comment, {}, text); }
  void processingInstruction(std::string_view target, std::string_view data) override {
    _add(XmlNode::Kind::processingInstruction, target, data);
  }

 private:
  std::deque<XmlNode>& _nodes;
  XmlNode* _current;

  XmlNode& _add(XmlNode::Kind kind, std::string_view name, std::string_view text) {
    XmlNode& node = _nodes.emplace_back();
    node.kind = kind;
    node.name = name;
    node.text = text;
    node.parent = _current;
    _current->children.push_back(&node);
    return node;
  }
};

std::optional<std::string_view> XmlNode::attribute(std::string_view qualifiedName) const {
  for (const auto& [attributeName, value] : attributes) {
    if (attributeName == qualifiedName) {
      return std::string_view(value);
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> XmlNode::attributeNs(std::string_view localName,
                                                     std::string_view namespaceUri) const {
  for (const auto& [attributeName, value] : attributes) {
    const std::string_view qualified = attributeName;
    const std::size_t colon = qualified.find(':');
    if (colon == std::string_view::npos || qualified.substr(colon + 1) != localName) {
      continue;
    }
    const std::string_view prefix = qualified.substr(0, colon);
    if (prefix == "xmlns") {
      continue;
    }
    std::optional<std::string_view> boundUri;
    if (prefix == "xml") {
      boundUri = xmlNamespaceUri;
    } else {
      const std::string declaration = "xmlns:" + std::string(prefix);
      // The nearest declaration of the prefix, on this element or an ancestor, binds it.
      for (const XmlNode* scope = this; scope != nullptr && !boundUri; scope = scope->parent) {
        boundUri = scope->attribute(declaration);
      }
    }
    if (boundUri == namespaceUri) {
      return std::string_view(value);
    }
  }
  return std::nullopt;
}

std::vector<const XmlNode*> XmlNode::childElements(std::string_view qualifiedName) const {
  std::vector<const XmlNode*> found;
  for (const XmlNode* child : children) {
    if (child->isElement() && child->name == qualifiedName) {
      found.push_back(child);
    }
  }
  return found;
}

const XmlNode* XmlNode::firstChildElement(std::string_view qualifiedName) const {
  for (const XmlNode* child : children) {
    if (child->isElement() && child->name == qualifiedName) {
      return child;
    }
  }
  return nullptr;
}

std::vector<const XmlNode*> XmlNode::descendants(std::string_view qualifiedName) const {
  std::vector<const XmlNode*> found;
  walkDescendants(*this, [&](const XmlNode& node) {
    if (node.isElement() && node.name == qualifiedName) {
      found.push_back(&node);
    }
    return true;
  });
  return found;
}

const XmlNode* XmlNode::firstDescendant(std::string_view qualifiedName) const {
  const XmlNode* found = nullptr;
  walkDescendants(*this, [&](const XmlNode& node) {
    if (node.isElement() && node.name == qualifiedName) {
      found = &node;
      return false;
    }
    return true;
  });
  return found;
}

XmlDocument XmlDocument::parse(std::string_view bytes, std::string partName) {
  XmlDocument document;
  XmlTreeBuilder builder(document._nodes);
  parseXml(bytes, builder, std::move(partName));
  return document;
}

const XmlNode& XmlDocument::rootElement() const {
  for (const XmlNode* child : document().children) {
    if (child->isElement()) {
      return *child;
    }
  }
  throw StateError("No element");
}

}  // namespace vellor

// A small document tree of an XML part, built from the parser's events.
#include "core/xml/xml_document.h"

#include "core/errors.h"
#include "core/xml/xml_stream.h"

namespace vellor {

namespace {

// Calls `visit` on every descendant of `node` in document order until it returns false. Walks
// with an explicit stack, so deep documents cannot exhaust the call stack.
template <typename Visit>
void walkDescendants(const XmlNode& node, Visit&& visit) {
  // Each entry holds a parent and the index of its next child to visit; a child is visited before
  // its own children, which gives document order.
  std::vector<std::pair<const XmlNode*, std::size_t>> stack;
  stack.emplace_back(&node, 0);
  while (!stack.empty()) {
    auto& [parent, next] = stack.back();
    // Every child of this parent has been visited, so the walk goes back to the next child of the
    // parent below it.
    if (next == parent->children.size()) {
      stack.pop_back();
      continue;
    }
    // The stored index is advanced here, before the push below, because the push can move the
    // stack's entries that `parent` and `next` refer to.
    const XmlNode* child = parent->children[next++];
    // A false return ends the whole walk, not only the current subtree.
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
  // The first node in the arena is the document node, with no name and no parent; it is the
  // starting parent, and document() returns it as `_nodes.front()`.
  explicit XmlTreeBuilder(std::deque<XmlNode>& nodes) : _nodes(nodes) { _current = &_nodes.emplace_back(); }

  void startElement(const XmlName& name, const XmlAttributes& attributes) override {
    // The element becomes the current parent only after its attributes are copied, so the nodes
    // that follow attach to it as children.
    XmlNode& node = _add(XmlNode::Kind::element, name.qualified, {});
    node.id = name.id;
    const std::size_t count = attributes.size();
    node.attributes.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      node.attributes.push_back(XmlNode::Attribute{std::string(attributes.name(i)),
                                                   std::string(attributes.value(i)), attributes.id(i)});
    }
    _current = &node;
  }
  // Goes back to the parent, which relies on the parser sending start and end events in balanced
  // pairs.
  void endElement(const XmlName&) override { _current = _current->parent; }
  void text(std::string_view text) override { _add(XmlNode::Kind::text, {}, text); }
  void cdata(std::string_view text) override { _add(XmlNode::Kind::cdata, {}, text); }
  void comment(std::string_view text) override { _add(XmlNode::Kind::comment, {}, text); }
  void processingInstruction(std::string_view target, std::string_view data) override {
    _add(XmlNode::Kind::processingInstruction, target, data);
  }

 private:
  std::deque<XmlNode>& _nodes;
  XmlNode* _current;

  // A deque does not move its elements when it grows at the end, so the raw pointers in `parent`
  // and `children` stay valid as nodes are added.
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

// A linear scan over the names as written, in order, where the first match wins.
std::optional<std::string_view> XmlNode::attribute(std::string_view qualifiedName) const {
  for (const Attribute& attribute : attributes) {
    if (attribute.name == qualifiedName) {
      return std::string_view(attribute.value);
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> XmlNode::attribute(XmlNameId wanted) const {
  for (const Attribute& attribute : attributes) {
    if (attribute.id == wanted) {
      return std::string_view(attribute.value);
    }
  }
  return std::nullopt;
}

// Only direct children are checked; text, comment and other non-element nodes never match, because
// is() requires an element.
std::vector<const XmlNode*> XmlNode::childElements(XmlNameId wanted) const {
  std::vector<const XmlNode*> found;
  for (const XmlNode* child : children) {
    if (child->is(wanted)) {
      found.push_back(child);
    }
  }
  return found;
}

const XmlNode* XmlNode::firstChildElement(XmlNameId wanted) const {
  for (const XmlNode* child : children) {
    if (child->is(wanted)) {
      return child;
    }
  }
  return nullptr;
}

std::vector<const XmlNode*> XmlNode::descendants(XmlNameId wanted) const {
  std::vector<const XmlNode*> found;
  walkDescendants(*this, [&](const XmlNode& node) {
    if (node.is(wanted)) {
      found.push_back(&node);
    }
    return true;
  });
  return found;
}

// The walk stops at the first match, so this is the earliest matching descendant in document
// order.
const XmlNode* XmlNode::firstDescendant(XmlNameId wanted) const {
  const XmlNode* found = nullptr;
  walkDescendants(*this, [&](const XmlNode& node) {
    if (node.is(wanted)) {
      found = &node;
      return false;
    }
    return true;
  });
  return found;
}

XmlDocument XmlDocument::parse(std::string_view bytes, std::string partName, XmlVocabulary vocabulary) {
  XmlDocument document;
  XmlTreeBuilder builder(document._nodes);
  // The builder writes into the document's own arena, so the returned document takes the whole
  // tree with it.
  parseXml(bytes, builder, std::move(partName), vocabulary);
  return document;
}

// Skips the comments and processing instructions before the first element; throws StateError when
// the document has no element at all.
const XmlNode& XmlDocument::rootElement() const {
  for (const XmlNode* child : document().children) {
    if (child->isElement()) {
      return *child;
    }
  }
  throw StateError("No element");
}

}  // namespace vellor

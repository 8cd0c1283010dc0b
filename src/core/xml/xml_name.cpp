// XML names with their namespaces, resolved through the declarations in force.
#include "core/xml/xml_name.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vellor {

namespace {

constexpr std::string_view xmlnsName = "xmlns";

constexpr std::string_view xmlUri = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view xmlnsUri = "http://www.w3.org/2000/xmlns/";

// The prefix of a qualified name, or nothing when it has none.
bool splitPrefix(std::string_view qualified, std::string_view& prefix, std::string_view& local) {
  const std::size_t colon = qualified.find(':');
  if (colon == std::string_view::npos) {
    local = qualified;
    return false;
  }
  prefix = qualified.substr(0, colon);
  local = qualified.substr(colon + 1);
  return true;
}

}  // namespace

XmlNs XmlNamespaces::intern(std::string_view uri) const {
  if (uri.empty()) return XmlNs::none;
  for (const XmlNamespaceUri& known : _uris) {
    if (known.uri == uri) return known.ns;
  }
  if (uri == xmlUri) return XmlNs::xml;
  if (uri == xmlnsUri) return XmlNs::xmlns;
  return XmlNs::other;
}

XmlNameId XmlVocabulary::find(XmlNameRole role, XmlNs ns, std::string_view local,
                              std::string_view qualified) const {
  if (ns == XmlNs::other) return xmlOtherName;
  for (const XmlKnownName& known : _names) {
    if (known.role != role) continue;
    if (ns == XmlNs::none ? known.name.qualified == qualified
                          : known.name.ns == ns && known.name.local == local) {
      return known.id;
    }
  }
  return xmlOtherName;
}

bool XmlNamespaceScope::_declare(const XmlAttribute& attribute) {
  const std::string_view name = attribute.name;
  // An empty value undeclares the prefix (XML Namespaces 1.1): the name falls back as unbound.
  const std::string_view prefix =
      name.size() == xmlnsName.size() ? std::string_view() : name.substr(xmlnsName.size() + 1);
  const XmlNs ns = _vocabulary.namespaces().intern(attribute.value);
  const bool changes = _lookUp(prefix) != ns;
  _bindings.push_back(Binding{std::string(prefix), ns});
  return changes;
}

void XmlNamespaceScope::_changed() {
  _cached = 0;
  if (++_epoch == 0) {
    // After four thousand million changes the epochs start again, with every cached name forgotten.
    _elementNames = {};
    _attributeNames = {};
    _epoch = 1;
  }
}

XmlNs XmlNamespaceScope::_resolve(std::string_view prefix) const {
  for (std::size_t i = 0; i < _cached; ++i) {
    if (_cache[i].holds(prefix)) return _cache[i].ns;
  }
  const XmlNs ns = _lookUp(prefix);
  if (prefix.size() <= CachedPrefix::capacity) {
    CachedPrefix& slot = _cache[_cached < _cache.size() ? _cached++ : _nextSlot++ % _cache.size()];
    std::copy(prefix.begin(), prefix.end(), slot.text);
    slot.size = static_cast<std::uint8_t>(prefix.size());
    slot.ns = ns;
  }
  return ns;
}

XmlNs XmlNamespaceScope::_lookUp(std::string_view prefix) const {
  for (auto binding = _bindings.rbegin(); binding != _bindings.rend(); ++binding) {
    if (binding->prefix.size() == prefix.size() && binding->prefix == prefix) return binding->ns;
  }
  if (prefix == "xml") return XmlNs::xml;
  if (prefix == xmlnsName) return XmlNs::xmlns;
  return XmlNs::none;
}

XmlName XmlNamespaceScope::_resolveUncached(std::string_view qualified, XmlNameRole role) const {
  XmlName name{qualified, qualified, XmlNs::none};
  std::string_view prefix;
  // An unprefixed element name is in the default namespace, an unprefixed attribute in none.
  if (splitPrefix(qualified, prefix, name.local) || role == XmlNameRole::element) name.ns = _resolve(prefix);
  name.id = _vocabulary.find(role, name.ns, name.local, name.qualified);
  return name;
}

}  // namespace vellor

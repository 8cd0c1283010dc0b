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

void XmlNamespaceScope::_declare(const XmlAttribute& attribute) {
  const std::string_view name = attribute.name;
  if (name.size() == xmlnsName.size()) {
    _bindings.push_back(Binding{std::string(), _namespaces.intern(attribute.value)});
  } else {
    // An empty value undeclares the prefix (XML Namespaces 1.1): the name falls back as unbound.
    _bindings.push_back(
        Binding{std::string(name.substr(xmlnsName.size() + 1)), _namespaces.intern(attribute.value)});
  }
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

XmlName XmlNamespaceScope::_resolveUncached(std::string_view qualified, bool element) const {
  XmlName name{qualified, qualified, XmlNs::none};
  std::string_view prefix;
  // An unprefixed element name is in the default namespace, an unprefixed attribute in none.
  if (splitPrefix(qualified, prefix, name.local) || element) name.ns = _resolve(prefix);
  return name;
}

}  // namespace vellor

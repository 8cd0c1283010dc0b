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

void XmlNamespaceScope::enter(const char* const* pairs) {
  const std::size_t before = _bindings.size();
  _open.push_back(static_cast<std::uint32_t>(before));
  for (const char* const* pair = pairs; *pair != nullptr; pair += 2) {
    const std::string_view name = pair[0];
    if (name.size() < xmlnsName.size() || name.compare(0, xmlnsName.size(), xmlnsName) != 0) continue;
    if (name.size() == xmlnsName.size()) {
      _bindings.push_back(Binding{std::string(), _namespaces.intern(pair[1])});
    } else if (name[xmlnsName.size()] == ':') {
      // An empty value undeclares the prefix (XML Namespaces 1.1): the name falls back as unbound.
      _bindings.push_back(
          Binding{std::string(name.substr(xmlnsName.size() + 1)), _namespaces.intern(pair[1])});
    }
  }
  if (_bindings.size() != before) _cached = 0;
}

void XmlNamespaceScope::leave() {
  if (_open.empty()) return;
  if (_bindings.size() != _open.back()) {
    _bindings.resize(_open.back());
    _cached = 0;
  }
  _open.pop_back();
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

XmlName XmlNamespaceScope::elementName(std::string_view qualified) const {
  XmlName name{qualified, qualified, XmlNs::none};
  std::string_view prefix;
  splitPrefix(qualified, prefix, name.local);
  name.ns = _resolve(prefix);
  return name;
}

XmlName XmlNamespaceScope::attributeName(std::string_view qualified) const {
  XmlName name{qualified, qualified, XmlNs::none};
  std::string_view prefix;
  if (splitPrefix(qualified, prefix, name.local)) name.ns = _resolve(prefix);
  return name;
}

}  // namespace vellor

// XML names with their namespaces, resolved through the declarations in force.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellor {

// A namespace as the parser tells it apart: a small id. The first four are the parser's own; a
// reader's namespace table gives the ids from `firstTableNs` on to the URIs it reads.
enum class XmlNs : std::uint8_t {
  none,   // no namespace, or a prefix that no declaration binds
  other,  // a namespace the reader's table does not name
  xml,
  xmlns,
};

// The first id a namespace table may give.
constexpr std::uint8_t firstTableNs = 4;

// One URI of a namespace table and the id it stands for.
struct XmlNamespaceUri {
  std::string_view uri;
  XmlNs ns;
};

// The namespaces a reader tells apart, each URI with its id. URIs that name one vocabulary (two
// editions of a standard, say) share an id, so the reader sees them as the same namespace.
class XmlNamespaces {
 public:
  constexpr XmlNamespaces() = default;
  constexpr explicit XmlNamespaces(std::span<const XmlNamespaceUri> uris) : _uris(uris) {}

  // The id of a namespace URI: `none` for the empty one, `xml` and `xmlns` for the two reserved
  // ones, the table's id for a URI it names, and `other` for every further URI.
  [[nodiscard]] XmlNs intern(std::string_view uri) const;

 private:
  std::span<const XmlNamespaceUri> _uris;
};

// A name a decoder looks for: its namespace and local name, and the qualified name as the usual
// producers write it, which is what a name without namespace is matched on.
struct XmlQName {
  XmlNs ns;
  std::string_view local;
  std::string_view qualified;
};

// A name in the namespace `ns`, written `qualified` ("table:table-row" has the local name
// "table-row").
constexpr XmlQName xmlQName(XmlNs ns, std::string_view qualified) {
  const std::size_t colon = qualified.find(':');
  return XmlQName{ns, colon == std::string_view::npos ? qualified : qualified.substr(colon + 1), qualified};
}

// A name as it stands in a document, with the namespace its prefix is bound to.
struct XmlName {
  std::string_view qualified;
  std::string_view local;
  XmlNs ns = XmlNs::none;

  // A name in a namespace the reader's table names matches by namespace and local name, whatever
  // its prefix. Any other name matches as written: one in no namespace, one whose prefix no
  // declaration binds, and one in a namespace the table does not name (a pre-release namespace
  // whose elements have the usual names, say).
  [[nodiscard]] bool is(const XmlQName& name) const {
    if (ns == XmlNs::none || ns == XmlNs::other) return qualified == name.qualified;
    return ns == name.ns && local == name.local;
  }
};

// The local name of a qualified name: what follows its first colon, or all of it.
constexpr std::string_view xmlLocalName(std::string_view qualified) {
  const std::size_t colon = qualified.find(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// The namespace declarations in force while a document is read: a stack of bindings that each
// start tag may extend and its end tag takes back.
class XmlNamespaceScope {
 public:
  explicit XmlNamespaceScope(XmlNamespaces namespaces = {}) : _namespaces(namespaces) {}

  // A start tag with the attributes `pairs` (name, value, ..., nullptr) opens.
  void enter(const char* const* pairs);
  // The innermost open element closes.
  void leave();

  // The namespace of an element name (an unprefixed one is in the default namespace).
  [[nodiscard]] XmlName elementName(std::string_view qualified) const;
  // The namespace of an attribute name (an unprefixed one is in no namespace).
  [[nodiscard]] XmlName attributeName(std::string_view qualified) const;

 private:
  struct Binding {
    std::string prefix;  // empty for the default namespace
    XmlNs ns;
  };
  XmlNamespaces _namespaces;
  std::vector<Binding> _bindings;
  std::vector<std::uint32_t> _open;  // per open element, the bindings before its start tag
  // The latest prefixes resolved while the bindings stayed as they are: documents declare their
  // namespaces once at the root and use a handful of prefixes throughout.
  struct CachedPrefix {
    static constexpr std::size_t capacity = 15;  // longer prefixes are looked up each time
    char text[capacity] = {};
    std::uint8_t size = 0;
    XmlNs ns = XmlNs::none;

    [[nodiscard]] bool holds(std::string_view prefix) const {
      if (prefix.size() != size) return false;
      for (std::size_t i = 0; i < size; ++i) {
        if (text[i] != prefix[i]) return false;
      }
      return true;
    }
  };
  mutable std::array<CachedPrefix, 4> _cache;
  mutable std::size_t _cached = 0;  // entries of _cache in use
  mutable std::size_t _nextSlot = 0;

  [[nodiscard]] XmlNs _resolve(std::string_view prefix) const;
  [[nodiscard]] XmlNs _lookUp(std::string_view prefix) const;
};

}  // namespace vellor

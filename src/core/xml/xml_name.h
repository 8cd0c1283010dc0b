// XML names with their namespaces, resolved through the declarations in force.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/xml/xml_tokenizer.h"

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
  // its prefix. A name in no namespace, or whose prefix no declaration binds, matches as written.
  // A name in a namespace the table does not name is none of the reader's, whatever it is called:
  // the elements of a pre-release namespace have the usual names, yet they are not the ones read.
  [[nodiscard]] bool is(const XmlQName& name) const {
    if (ns == XmlNs::none) return qualified == name.qualified;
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

  // A start tag named `qualified` with these attributes opens; gives its name with its namespace.
  XmlName enter(std::string_view qualified, std::span<const XmlAttribute> attributes) {
    const auto before = static_cast<std::uint32_t>(_bindings.size());
    for (const XmlAttribute& attribute : attributes) {
      if (_isDeclaration(attribute.name)) {
        _declare(attribute);
      }
    }
    if (_bindings.size() != before) _changed();
    const XmlName name = elementName(qualified);
    _open.push_back(
        OpenElement{before, name.ns, static_cast<std::uint32_t>(qualified.size() - name.local.size())});
    return name;
  }
  // The innermost open element, named `qualified` as its start tag was, ends; gives its name as
  // `enter` gave it.
  XmlName leave(std::string_view qualified) {
    if (_open.empty()) return elementName(qualified);
    const OpenElement open = _open.back();
    _open.pop_back();
    if (_bindings.size() != open.bindingsBefore) {
      _bindings.resize(open.bindingsBefore);
      _changed();
    }
    return XmlName{qualified, qualified.substr(open.localStart), open.ns};
  }

  // The namespace of an element name (an unprefixed one is in the default namespace).
  [[nodiscard]] XmlName elementName(std::string_view qualified) const {
    return _resolveName(_elementNames, qualified, true);
  }
  // The namespace of an attribute name (an unprefixed one is in no namespace).
  [[nodiscard]] XmlName attributeName(std::string_view qualified) const {
    return _resolveName(_attributeNames, qualified, false);
  }

 private:
  struct Binding {
    std::string prefix;  // empty for the default namespace
    XmlNs ns;
  };
  struct OpenElement {
    std::uint32_t bindingsBefore;  // the bindings before its start tag
    XmlNs ns;
    std::uint32_t localStart;  // where the local part of its name begins
  };
  // A qualified name resolved while the bindings stayed as they are, kept by its bytes: a
  // document repeats a handful of names throughout, so each is resolved once and then only
  // compared.
  struct CachedName {
    static constexpr std::size_t capacity = 32;  // longer names are resolved each time
    std::uint32_t epoch = 0;                     // of the bindings it was resolved under; 0: none
    std::uint8_t size = 0;
    std::uint8_t localStart = 0;
    XmlNs ns = XmlNs::none;
    char text[capacity] = {};
  };
  using NameCache = std::array<CachedName, 64>;

  XmlNamespaces _namespaces;
  std::vector<Binding> _bindings;
  std::vector<OpenElement> _open;
  std::uint32_t _epoch = 1;  // changes whenever the bindings change
  mutable NameCache _elementNames;
  mutable NameCache _attributeNames;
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
  [[nodiscard]] XmlName _resolveUncached(std::string_view qualified, bool element) const;
  void _declare(const XmlAttribute& attribute);
  void _changed();

  static bool _isDeclaration(std::string_view name) {
    return name.size() >= 5 && name[0] == 'x' && name[1] == 'm' && name[2] == 'l' && name[3] == 'n' &&
           name[4] == 's' && (name.size() == 5 || name[5] == ':');
  }

  // The slot of a name in a cache: from its length and last byte, which tell the usual names of a
  // workbook apart.
  static std::size_t _slot(std::string_view qualified) {
    return (qualified.size() * 13 + static_cast<unsigned char>(qualified.back())) %
           std::tuple_size_v<NameCache>;
  }

  XmlName _resolveName(NameCache& cache, std::string_view qualified, bool element) const {
    if (qualified.empty() || qualified.size() > CachedName::capacity)
      return _resolveUncached(qualified, element);
    CachedName& entry = cache[_slot(qualified)];
    if (entry.epoch == _epoch && entry.size == qualified.size()) {
      std::size_t i = 0;
      while (i < qualified.size() && entry.text[i] == qualified[i]) ++i;
      if (i == qualified.size()) return XmlName{qualified, qualified.substr(entry.localStart), entry.ns};
    }
    const XmlName name = _resolveUncached(qualified, element);
    entry.epoch = _epoch;
    entry.size = static_cast<std::uint8_t>(qualified.size());
    entry.localStart = static_cast<std::uint8_t>(qualified.size() - name.local.size());
    entry.ns = name.ns;
    std::copy(qualified.begin(), qualified.end(), entry.text);
    return name;
  }
};

}  // namespace vellor

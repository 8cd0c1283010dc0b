// XML names with their namespaces, resolved through the declarations in force.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// A name a reader looks for: its namespace and local name, and the qualified name as the usual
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

// A name as a number: a reader registers the names it reads, each with a small number of its
// choosing, and the parser hands it the number of every name it meets. Every other name is
// `xmlOtherName`.
using XmlNameId = std::uint16_t;
inline constexpr XmlNameId xmlOtherName = 0;

// Element names and attribute names are told apart: an unprefixed element name is in the default
// namespace, an unprefixed attribute name in none.
enum class XmlNameRole : std::uint8_t { element, attribute };

// A name a reader registers, with its number.
struct XmlKnownName {
  XmlNameId id;
  XmlNameRole role;
  XmlQName name;
};

// An element name and an attribute name a reader registers under `id`, in the namespace `ns`,
// written `qualified` as the usual producers write it.
constexpr XmlKnownName xmlElementName(XmlNameId id, XmlNs ns, std::string_view qualified) {
  return XmlKnownName{id, XmlNameRole::element, xmlQName(ns, qualified)};
}
constexpr XmlKnownName xmlAttributeName(XmlNameId id, XmlNs ns, std::string_view qualified) {
  return XmlKnownName{id, XmlNameRole::attribute, xmlQName(ns, qualified)};
}

// The names a reader tells apart: its namespace table and the element and attribute names it
// reads, each with its number.
class XmlVocabulary {
 public:
  constexpr XmlVocabulary() = default;
  constexpr explicit XmlVocabulary(XmlNamespaces namespaces, std::span<const XmlKnownName> names = {})
      : _namespaces(namespaces), _names(names) {}

  [[nodiscard]] const XmlNamespaces& namespaces() const { return _namespaces; }
  // The number of a name in `ns`, `local` within `qualified`. A name in a namespace the table names
  // matches by namespace and local name, whatever its prefix; a name in no namespace (or whose
  // prefix no declaration binds) matches as written. A name in a namespace the table does not name
  // is none of the reader's, whatever it is called: the elements of a pre-release namespace have
  // the usual names, yet they are not the ones read.
  [[nodiscard]] XmlNameId find(XmlNameRole role, XmlNs ns, std::string_view local,
                               std::string_view qualified) const;

 private:
  XmlNamespaces _namespaces;
  std::span<const XmlKnownName> _names;
};

// A name as it stands in a document, with the namespace its prefix is bound to and its number in
// the reader's vocabulary.
struct XmlName {
  std::string_view qualified;
  std::string_view local;
  XmlNs ns = XmlNs::none;
  XmlNameId id = xmlOtherName;
};

// The namespace declarations in force while a document is read: a stack of bindings that each
// start tag may extend and its end tag takes back. Gives every name with its namespace and its
// number in the reader's vocabulary, resolved once per distinct name while the bindings stay as
// they are and then found by its bytes.
class XmlNamespaceScope {
 public:
  explicit XmlNamespaceScope(XmlVocabulary vocabulary = {}) : _vocabulary(vocabulary) {}

  // A start tag named `qualified` with these attributes opens; gives its name.
  XmlName enter(std::string_view qualified, std::span<const XmlAttribute> attributes) {
    const auto before = static_cast<std::uint32_t>(_bindings.size());
    bool changed = false;
    for (const XmlAttribute& attribute : attributes) {
      if (_isDeclaration(attribute.name)) changed = _declare(attribute) || changed;
    }
    if (changed) _changed();
    const XmlName name = elementName(qualified);
    _open.push_back(OpenElement{before, static_cast<std::uint32_t>(qualified.size() - name.local.size()),
                                name.id, name.ns, changed});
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
      if (open.changedBindings) _changed();
    }
    return XmlName{qualified, qualified.substr(open.localStart), open.ns, open.id};
  }

  // An element name (an unprefixed one is in the default namespace).
  [[nodiscard]] XmlName elementName(std::string_view qualified) const {
    return _resolveName(_elementNames, qualified, XmlNameRole::element);
  }
  // An attribute name (an unprefixed one is in no namespace).
  [[nodiscard]] XmlName attributeName(std::string_view qualified) const {
    return _resolveName(_attributeNames, qualified, XmlNameRole::attribute);
  }
  // The number of an attribute name: what attributeName gives, found inline while the name is
  // known.
  [[nodiscard, gnu::always_inline]] XmlNameId attributeId(std::string_view qualified) const {
    if (const CachedName* entry = _known(_attributeNames, qualified)) return entry->id;
    return attributeName(qualified).id;
  }

 private:
  struct Binding {
    std::string prefix;  // empty for the default namespace
    XmlNs ns;
  };
  struct OpenElement {
    std::uint32_t bindingsBefore;  // the bindings before its start tag
    std::uint32_t localStart;      // where the local part of its name begins
    XmlNameId id;
    XmlNs ns;
    bool changedBindings;  // its declarations bound a prefix anew
  };
  // A qualified name resolved while the bindings stayed as they are, kept by its bytes: a
  // document repeats a handful of names throughout, so each is resolved once and afterwards found
  // by a comparison of a few words.
  struct CachedName {
    static constexpr std::size_t capacity = 32;  // longer names are resolved each time
    char text[capacity] = {};
    std::uint32_t epoch = 0;  // of the bindings it was resolved under; 0: none
    XmlNameId id = xmlOtherName;
    std::uint8_t size = 0;
    std::uint8_t localStart = 0;
    XmlNs ns = XmlNs::none;
  };
  using NameCache = std::array<CachedName, 64>;

  XmlVocabulary _vocabulary;
  std::vector<Binding> _bindings;
  std::vector<OpenElement> _open;
  std::uint32_t _epoch = 1;  // changes whenever a prefix is bound anew or its binding ends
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
  [[nodiscard]] XmlName _resolveUncached(std::string_view qualified, XmlNameRole role) const;
  // Adds the binding of a declaration; true when it binds its prefix to another namespace than
  // the one it had.
  bool _declare(const XmlAttribute& attribute);
  void _changed();

  static bool _isDeclaration(std::string_view name) {
    return name.size() >= 5 && name[0] == 'x' && name[1] == 'm' && name[2] == 'l' && name[3] == 'n' &&
           name[4] == 's' && (name.size() == 5 || name[5] == ':');
  }

  // The slot of a name in a cache. A short name's length and last byte tell the usual short names
  // apart; a long one's words at its start and its end (loaded inside the name) are mixed in too,
  // so that long names differing in their middle ("office:date-value", "office:value-type") do not
  // take turns in one slot.
  static std::size_t _slot(std::string_view qualified) {
    static_assert(std::tuple_size_v<NameCache> == 64);
    const std::size_t size = qualified.size();
    if (size < 8) return (size * 13 + static_cast<unsigned char>(qualified.back())) & 63;
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::memcpy(&first, qualified.data(), 8);
    std::memcpy(&last, qualified.data() + size - 8, 8);
    const std::uint64_t mixed = (first * 0x9E3779B97F4A7C15ULL) ^ (last * 0xC2B2AE3D27D4EB4FULL) ^ size;
    return static_cast<std::size_t>(mixed >> 58);
  }

  // The `size` bytes at `a` and `b` are the same; compared a word at a time, the words taken
  // inside the bytes (two overlapping loads for the last one).
  static bool _sameBytes(const char* a, const char* b, std::size_t size) {
    const auto word = [](const char* p, auto zero) {
      decltype(zero) value;
      std::memcpy(&value, p, sizeof value);
      return value;
    };
    if (size >= 8) {
      for (std::size_t i = 0; i + 8 < size; i += 8) {
        if (word(a + i, std::uint64_t{}) != word(b + i, std::uint64_t{})) return false;
      }
      return word(a + size - 8, std::uint64_t{}) == word(b + size - 8, std::uint64_t{});
    }
    if (size >= 4) {
      return word(a, std::uint32_t{}) == word(b, std::uint32_t{}) &&
             word(a + size - 4, std::uint32_t{}) == word(b + size - 4, std::uint32_t{});
    }
    if (size >= 2) {
      return word(a, std::uint16_t{}) == word(b, std::uint16_t{}) &&
             word(a + size - 2, std::uint16_t{}) == word(b + size - 2, std::uint16_t{});
    }
    return size == 0 || a[0] == b[0];
  }

  // The entry of a name resolved under the bindings in force, or null.
  [[gnu::always_inline]] const CachedName* _known(const NameCache& cache, std::string_view qualified) const {
    const std::size_t size = qualified.size();
    if (size - 1 >= CachedName::capacity) return nullptr;  // empty or too long: never cached
    const CachedName& entry = cache[_slot(qualified)];
    if (entry.epoch != _epoch || entry.size != size || !_sameBytes(entry.text, qualified.data(), size)) {
      return nullptr;
    }
    return &entry;
  }

  XmlName _resolveName(NameCache& cache, std::string_view qualified, XmlNameRole role) const {
    if (const CachedName* entry = _known(cache, qualified)) {
      return XmlName{qualified, qualified.substr(entry->localStart), entry->ns, entry->id};
    }
    if (qualified.empty() || qualified.size() > CachedName::capacity)
      return _resolveUncached(qualified, role);
    CachedName& entry = cache[_slot(qualified)];
    const XmlName name = _resolveUncached(qualified, role);
    entry.epoch = _epoch;
    entry.size = static_cast<std::uint8_t>(qualified.size());
    entry.localStart = static_cast<std::uint8_t>(qualified.size() - name.local.size());
    entry.ns = name.ns;
    entry.id = name.id;
    std::copy(qualified.begin(), qualified.end(), entry.text);
    return name;
  }
};

}  // namespace vellor

// The streaming XML parser: byte-order marks, UTF-16 and namespaces over the XML reader.
#include "core/xml/xml_stream.h"

#include <memory>
#include <string>

#include "core/errors.h"
#include "core/text/utf8.h"
#include "core/xml/xml_reader.h"
#include "core/xml/xml_tokenizer.h"

namespace vellor {

namespace {

constexpr std::string_view utf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view utf16BigEndianMark = "\xFE\xFF";

// Turns UTF-16 that arrives in pieces into UTF-8; a unit or a surrogate pair may be split between
// pieces. Unpaired surrogates are malformed.
class Utf16Transcoder {
 public:
  Utf16Transcoder(std::string what, bool bigEndian) : _what(std::move(what)), _bigEndian(bigEndian) {}

  void feed(std::string_view bytes, std::string& out) {
    out.clear();
    out.reserve(bytes.size() * 3 / 2 + 4);
    for (const char byte : bytes) {
      if (!_haveOdd) {
        _odd = static_cast<unsigned char>(byte);
        _haveOdd = true;
        continue;
      }
      _haveOdd = false;
      const auto next = static_cast<unsigned char>(byte);
      const char32_t unit = _bigEndian ? (char32_t{_odd} << 8 | next) : (char32_t{next} << 8 | _odd);
      _offset += 2;
      if (_high != 0) {
        if (unit < 0xDC00 || unit > 0xDFFF) throw _malformed();
        appendCodePoint(out, 0x10000 + ((_high - 0xD800) << 10) + (unit - 0xDC00));
        _high = 0;
      } else if (unit >= 0xD800 && unit <= 0xDBFF) {
        _high = unit;
      } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        throw _malformed();
      } else {
        appendCodePoint(out, unit);
      }
    }
  }

  void finish() const {
    if (_haveOdd || _high != 0) throw _malformed();
  }

 private:
  std::string _what;
  bool _bigEndian;
  bool _haveOdd = false;
  unsigned char _odd = 0;
  char32_t _high = 0;
  std::uint64_t _offset = 0;  // of the code units read so far

  [[nodiscard]] DecodingError _malformed() const {
    return DecodingError("Invalid UTF-16 in '" + _what + "' at byte " + std::to_string(_offset));
  }
};

}  // namespace

std::optional<std::string_view> XmlAttributes::get(std::string_view qualifiedName) const {
  for (const char** pair = _pairs; *pair != nullptr; pair += 2) {
    if (qualifiedName == pair[0]) {
      return std::string_view(pair[1]);
    }
  }
  return std::nullopt;
}

std::optional<std::string_view> XmlAttributes::get(const XmlQName& wanted) const {
  for (const char** pair = _pairs; *pair != nullptr; pair += 2) {
    const std::string_view qualified = pair[0];
    // Only a name with the wanted local part needs its prefix resolved.
    if (xmlLocalName(qualified) != wanted.local && qualified != wanted.qualified) continue;
    if (_scope->attributeName(qualified).is(wanted)) return std::string_view(pair[1]);
  }
  return std::nullopt;
}

std::size_t XmlAttributes::size() const {
  std::size_t count = 0;
  while (_pairs[2 * count] != nullptr) {
    ++count;
  }
  return count;
}

namespace {

// Resolves the namespaces of the tokenizer's names and hands the events on.
class NamespaceResolver : public XmlTokenHandler {
 public:
  NamespaceResolver(XmlEventHandler& handler, XmlNamespaces namespaces)
      : _handler(handler), _scope(namespaces) {}

  void startElement(std::string_view name, const char** attributes) override {
    _scope.enter(attributes);
    _handler.startElement(_scope.elementName(name), XmlAttributes(attributes, _scope));
  }
  void endElement(std::string_view name) override {
    _handler.endElement(_scope.elementName(name));
    _scope.leave();
  }
  void text(std::string_view text) override { _handler.text(text); }
  void cdata(std::string_view text) override { _handler.cdata(text); }
  void comment(std::string_view text) override { _handler.comment(text); }
  void processingInstruction(std::string_view target, std::string_view data) override {
    _handler.processingInstruction(target, data);
  }

 private:
  XmlEventHandler& _handler;
  XmlNamespaceScope _scope;
};

}  // namespace

struct XmlStreamParser::State {
  std::string partName;
  NamespaceResolver resolver;
  XmlReader tokenizer;
  bool decided = false;
  std::string head;  // the first byte while the byte-order mark is undecided
  std::unique_ptr<Utf16Transcoder> transcoder;
  std::size_t markSize = 0;  // bytes of the byte-order mark to skip
  std::string transcoded;

  State(XmlEventHandler& handler, std::string part, XmlNamespaces namespaces)
      : partName(part), resolver(handler, namespaces), tokenizer(resolver, std::move(part)) {}

  // UTF-8 unless the document begins with a UTF-16 byte-order mark, or with "<" as a UTF-16 code
  // unit (some writers leave the mark out; no UTF-8 document begins with a NUL byte): then the
  // rest is handed on as UTF-8.
  void decide(std::string_view first) {
    decided = true;
    const std::string_view start = first.substr(0, 2);
    if (start == utf16LittleEndianMark || start == utf16BigEndianMark) {
      transcoder = std::make_unique<Utf16Transcoder>(partName, start == utf16BigEndianMark);
      markSize = 2;
    } else if (start == std::string_view("<\0", 2) || start == std::string_view("\0<", 2)) {
      transcoder = std::make_unique<Utf16Transcoder>(partName, start[0] == '\0');
    }
  }

  void pass(std::string_view bytes, bool first) {
    if (!transcoder) {
      tokenizer.feed(bytes);
      return;
    }
    if (first) bytes.remove_prefix(markSize);
    transcoder->feed(bytes, transcoded);
    if (!transcoded.empty()) tokenizer.feed(transcoded);
  }
};

XmlStreamParser::XmlStreamParser(XmlEventHandler& handler, std::string partName, XmlNamespaces namespaces)
    : _state(std::make_unique<State>(handler, std::move(partName), namespaces)) {}

XmlStreamParser::~XmlStreamParser() = default;

void XmlStreamParser::feed(std::string_view bytes) {
  State& state = *_state;
  if (state.decided) {
    state.pass(bytes, false);
    return;
  }
  if (state.head.empty() && bytes.size() >= 2) {
    state.decide(bytes);
    state.pass(bytes, true);
    return;
  }
  state.head.append(bytes);
  if (state.head.size() < 2) return;
  const std::string head = std::move(state.head);
  state.head.clear();
  state.decide(head);
  state.pass(head, true);
}

void XmlStreamParser::finish() {
  State& state = *_state;
  if (!state.decided) {
    const std::string head = std::move(state.head);
    state.head.clear();
    state.decide(head);
    if (!head.empty()) state.pass(head, true);
  }
  if (state.transcoder) state.transcoder->finish();
  state.tokenizer.finish();
}

void parseXml(std::string_view bytes, XmlEventHandler& handler, std::string partName,
              XmlNamespaces namespaces) {
  XmlStreamParser parser(handler, std::move(partName), namespaces);
  parser.feed(bytes);
  parser.finish();
}

}  // namespace vellor

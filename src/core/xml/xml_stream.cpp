#include "core/xml/xml_stream.h"

#include <expat.h>

#include <algorithm>
#include <exception>

#include "core/errors.h"
#include "core/text/utf8.h"

namespace vellor {

namespace {

// Expat copies what it is given into its own buffer; feeding in pieces keeps that buffer small.
constexpr std::size_t feedPieceSize = 1024u * 1024;

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view utf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view utf16BigEndianMark = "\xFE\xFF";

enum class Encoding : std::uint8_t { undecided, utf8, utf16LittleEndian, utf16BigEndian };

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
  std::uint64_t _offset = 2;  // after the byte-order mark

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

struct XmlStreamParser::State {
  XmlEventHandler& handler;
  std::string partName;
  XML_Parser parser = nullptr;
  XmlNamespaceScope scope;
  Utf8StreamValidator validator;
  std::exception_ptr failure;  // raised inside a callback, rethrown once expat has returned
  Encoding encoding = Encoding::undecided;
  std::string head;  // the first bytes while fewer than a byte-order mark's three have arrived
  std::unique_ptr<Utf16Transcoder> transcoder;
  std::string transcoded;
  std::uint64_t fedBytes = 0;
  std::uint64_t lastEventAt = 0;  // input position of the latest event
  bool inCdata = false;
  std::string text;   // character data of the text node being gathered
  std::string cdata;  // content of the CDATA section being gathered

  State(XmlEventHandler& eventHandler, std::string part)
      : handler(eventHandler), partName(std::move(part)), validator(partName) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (parser != nullptr) {
      XML_ParserFree(parser);
    }
  }

  static State& of(void* userData) { return *static_cast<State*>(userData); }

  void fail(std::exception_ptr error) {
    if (!failure) {
      failure = std::move(error);
    }
    XML_StopParser(parser, XML_FALSE);
  }

  // Runs one callback's work; an error stops the parser instead of unwinding through expat.
  template <typename Work>
  void guarded(Work&& work) {
    if (failure) {
      return;
    }
    const XML_Index at = XML_GetCurrentByteIndex(parser);
    if (at > 0) {
      lastEventAt = static_cast<std::uint64_t>(at);
    }
    try {
      work();
    } catch (...) {
      fail(std::current_exception());
    }
  }

  void flushText() {
    if (!text.empty()) {
      handler.text(text);
      text.clear();
    }
  }

  void append(std::string& target, std::string_view data) {
    if (data.size() > maxXmlTextSize - target.size()) {
      throw RangeError("text in '" + partName + "' is larger than the limit of " + std::to_string(maxXmlTextSize) +
                       " bytes");
    }
    target.append(data);
  }

  // Expat reports every line end in character data as one LF. A literal CR in the document
  // stays a CR in its text (a CR LF is turned into LF later, where cell texts are read), so the
  // raw bytes of the line end decide what is kept.
  [[nodiscard]] std::string_view rawLineEnd() const {
    int offset = 0;
    int size = 0;
    const char* context = XML_GetInputContext(parser, &offset, &size);
    if (context == nullptr || offset < 0 || offset >= size || context[offset] != '\r') {
      return "\n";
    }
    return offset + 1 < size && context[offset + 1] == '\n' ? std::string_view("\r\n") : std::string_view("\r");
  }

  static void onStartElement(void* userData, const XML_Char* name, const XML_Char** attributes) {
    State& state = of(userData);
    state.guarded([&] {
      state.flushText();
      state.scope.enter(attributes);
      state.handler.startElement(state.scope.elementName(name), XmlAttributes(attributes, state.scope));
    });
  }

  static void onEndElement(void* userData, const XML_Char* name) {
    State& state = of(userData);
    state.guarded([&] {
      state.flushText();
      state.handler.endElement(state.scope.elementName(name));
      state.scope.leave();
    });
  }

  static void onCharacterData(void* userData, const XML_Char* data, int length) {
    State& state = of(userData);
    state.guarded([&] {
      std::string_view piece(data, static_cast<std::size_t>(length));
      if (piece == "\n") {
        piece = state.rawLineEnd();
      }
      state.append(state.inCdata ? state.cdata : state.text, piece);
    });
  }

  static void onStartCdata(void* userData) {
    State& state = of(userData);
    state.guarded([&] {
      state.flushText();
      state.inCdata = true;
      state.cdata.clear();
    });
  }

  static void onEndCdata(void* userData) {
    State& state = of(userData);
    state.guarded([&] {
      state.inCdata = false;
      state.handler.cdata(state.cdata);
      state.cdata.clear();
    });
  }

  static void onComment(void* userData, const XML_Char* data) {
    State& state = of(userData);
    state.guarded([&] {
      state.flushText();
      state.handler.comment(data);
    });
  }

  static void onProcessingInstruction(void* userData, const XML_Char* target, const XML_Char* data) {
    State& state = of(userData);
    state.guarded([&] {
      state.flushText();
      state.handler.processingInstruction(target, data);
    });
  }

  // Declared entities could expand without bound and packages never need them.
  static void onEntityDeclaration(void* userData, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                  const XML_Char*, const XML_Char*, const XML_Char*) {
    State& state = of(userData);
    state.guarded(
        [&] { throw XmlError("entity declarations are not allowed in '" + state.partName + "'"); });
  }

  // Expat lets a reference to an entity it never saw declared pass silently when the document
  // names an external DTD; such a reference could only come from that DTD, which is never read.
  static void onSkippedEntity(void* userData, const XML_Char* name, int) {
    State& state = of(userData);
    state.guarded([&] {
      throw XmlError("undefined entity '" + std::string(name) + "' in '" + state.partName + "'");
    });
  }

  [[nodiscard]] XmlError syntaxError() const {
    const XML_Error code = XML_GetErrorCode(parser);
    const XML_LChar* message = XML_ErrorString(code);
    return XmlError("XML error in '" + partName + "' at line " + std::to_string(XML_GetCurrentLineNumber(parser)) +
                    ", column " + std::to_string(XML_GetCurrentColumnNumber(parser) + 1) + ": " +
                    (message != nullptr ? message : "unknown error"));
  }

  // UTF-8 unless the document begins with a UTF-16 byte-order mark.
  void decideEncoding(std::string_view first) {
    if (first.substr(0, 2) == utf16LittleEndianMark || first.substr(0, 2) == utf16BigEndianMark) {
      const bool bigEndian = first.substr(0, 2) == utf16BigEndianMark;
      encoding = bigEndian ? Encoding::utf16BigEndian : Encoding::utf16LittleEndian;
      transcoder = std::make_unique<Utf16Transcoder>(partName, bigEndian);
    } else {
      encoding = Encoding::utf8;
    }
  }

  // Checks or transcodes the bytes and parses them; `first` when they begin the document.
  void feedBytes(std::string_view bytes, bool first) {
    if (transcoder) {
      if (first) bytes.remove_prefix(2);
      transcoder->feed(bytes, transcoded);
      if (!transcoded.empty()) parse(transcoded, false);
      return;
    }
    // Every byte is checked before expat sees it, so malformed UTF-8 is a decoding error.
    validator.feed(bytes);
    if (first && bytes.substr(0, byteOrderMark.size()) == byteOrderMark) {
      bytes.remove_prefix(byteOrderMark.size());
    }
    if (!bytes.empty()) parse(bytes, false);
  }

  void parse(std::string_view bytes, bool final) {
    do {
      const std::size_t size = std::min(bytes.size(), feedPieceSize);
      const bool last = final && size == bytes.size();
      const XML_Status status = XML_Parse(parser, bytes.data(), static_cast<int>(size), last ? XML_TRUE : XML_FALSE);
      fedBytes += size;
      bytes.remove_prefix(size);
      if (failure) {
        std::rethrow_exception(failure);
      }
      if (status != XML_STATUS_OK) {
        fail(std::make_exception_ptr(syntaxError()));
        std::rethrow_exception(failure);
      }
      // Expat holds an unfinished token (a tag, a comment) whole in its buffer; so much input
      // without any event means such a token has grown too large.
      if (fedBytes - lastEventAt > maxXmlTextSize) {
        fail(std::make_exception_ptr(RangeError("markup in '" + partName + "' is larger than the limit of " +
                                                std::to_string(maxXmlTextSize) + " bytes")));
        std::rethrow_exception(failure);
      }
    } while (!bytes.empty());
  }
};

XmlStreamParser::XmlStreamParser(XmlEventHandler& handler, std::string partName)
    : _state(std::make_unique<State>(handler, std::move(partName))) {
  State& state = *_state;
  // The encoding is fixed: a declaration in the document cannot switch the decoder.
  state.parser = XML_ParserCreate("UTF-8");
  if (state.parser == nullptr) {
    throw std::bad_alloc();
  }
  XML_SetUserData(state.parser, &state);
  XML_SetElementHandler(state.parser, &State::onStartElement, &State::onEndElement);
  XML_SetCharacterDataHandler(state.parser, &State::onCharacterData);
  XML_SetCdataSectionHandler(state.parser, &State::onStartCdata, &State::onEndCdata);
  XML_SetCommentHandler(state.parser, &State::onComment);
  XML_SetProcessingInstructionHandler(state.parser, &State::onProcessingInstruction);
  XML_SetEntityDeclHandler(state.parser, &State::onEntityDeclaration);
  XML_SetSkippedEntityHandler(state.parser, &State::onSkippedEntity);
}

XmlStreamParser::~XmlStreamParser() = default;

void XmlStreamParser::feed(std::string_view bytes) {
  State& state = *_state;
  if (state.failure) {
    std::rethrow_exception(state.failure);
  }
  if (state.encoding != Encoding::undecided) {
    state.feedBytes(bytes, false);
    return;
  }
  // The byte-order mark decides the encoding, so the first three bytes are gathered first.
  if (state.head.empty() && bytes.size() >= byteOrderMark.size()) {
    state.decideEncoding(bytes);
    state.feedBytes(bytes, true);
    return;
  }
  state.head.append(bytes);
  if (state.head.size() < byteOrderMark.size()) {
    return;
  }
  const std::string head = std::move(state.head);
  state.head.clear();
  state.decideEncoding(head);
  state.feedBytes(head, true);
}

void XmlStreamParser::finish() {
  State& state = *_state;
  if (state.failure) {
    std::rethrow_exception(state.failure);
  }
  if (state.encoding == Encoding::undecided) {
    const std::string head = std::move(state.head);
    state.head.clear();
    state.decideEncoding(head);
    state.feedBytes(head, true);
  }
  if (state.transcoder) {
    state.transcoder->finish();
  } else {
    state.validator.finish();
  }
  state.parse({}, true);
  state.guarded([&] { state.flushText(); });
  if (state.failure) {
    std::rethrow_exception(state.failure);
  }
}

void parseXml(std::string_view bytes, XmlEventHandler& handler, std::string partName) {
  XmlStreamParser parser(handler, std::move(partName));
  parser.feed(bytes);
  parser.finish();
}

}  // namespace vellor

#include "support/expat_tokenizer.h"

#include <expat.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/text/utf8.h"
#include "core/xml/xml_stream.h"

namespace vellor::test {

namespace {

// Expat copies what it is given into its own buffer; feeding in pieces keeps that buffer small.
constexpr std::size_t feedPieceSize = 1024u * 1024;

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

}  // namespace

struct ExpatTokenizer::State {
  XmlTokenHandler& handler;
  std::vector<XmlAttribute> attributes;  // of the start tag being reported
  std::string partName;
  XML_Parser parser = nullptr;
  Utf8StreamValidator validator;
  std::exception_ptr failure;  // raised inside a callback, rethrown once expat has returned
  bool byteOrderMarkChecked = false;
  std::string head;  // the first bytes while fewer than a byte-order mark's three have arrived
  std::uint64_t fedBytes = 0;
  std::uint64_t lastEventAt = 0;  // input position of the latest event
  bool inCdata = false;
  bool sawInternalSubset = false;
  std::string text;   // character data of the text node being gathered
  std::string cdata;  // content of the CDATA section being gathered

  State(XmlTokenHandler& eventHandler, std::string part)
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
      throw RangeError("text in '" + partName + "' is larger than the limit of " +
                       std::to_string(maxXmlTextSize) + " bytes");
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
    return offset + 1 < size && context[offset + 1] == '\n' ? std::string_view("\r\n")
                                                            : std::string_view("\r");
  }

  static void onStartElement(void* userData, const XML_Char* name, const XML_Char** attributes) {
    State& state = of(userData);
    state.guarded([&] {
      state.flushText();
      state.attributes.clear();
      for (const XML_Char** pair = attributes; *pair != nullptr; pair += 2) {
        state.attributes.push_back(XmlAttribute{pair[0], pair[1]});
      }
      state.handler.startElement(name, state.attributes);
    });
  }

  static void onEndElement(void* userData, const XML_Char* name) {
    State& state = of(userData);
    state.guarded([&] {
      state.flushText();
      state.handler.endElement(name);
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

  static void onStartDoctype(void* userData, const XML_Char*, const XML_Char*, const XML_Char*,
                             int hasInternalSubset) {
    if (hasInternalSubset != 0) of(userData).sawInternalSubset = true;
  }

  // Declared entities could expand without bound and packages never need them.
  static void onEntityDeclaration(void* userData, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                  const XML_Char*, const XML_Char*, const XML_Char*) {
    State& state = of(userData);
    state.guarded([&] { throw XmlError("entity declarations are not allowed in '" + state.partName + "'"); });
  }

  // Expat lets a reference to an entity it never saw declared pass silently when the document
  // names an external DTD; such a reference could only come from that DTD, which is never read.
  static void onSkippedEntity(void* userData, const XML_Char* name, int) {
    State& state = of(userData);
    state.guarded(
        [&] { throw XmlError("undefined entity '" + std::string(name) + "' in '" + state.partName + "'"); });
  }

  [[nodiscard]] XmlError syntaxError() const {
    const XML_Error code = XML_GetErrorCode(parser);
    const XML_LChar* message = XML_ErrorString(code);
    return XmlError("XML error in '" + partName + "' at line " +
                    std::to_string(XML_GetCurrentLineNumber(parser)) + ", column " +
                    std::to_string(XML_GetCurrentColumnNumber(parser) + 1) + ": " +
                    (message != nullptr ? message : "unknown error"));
  }

  void parse(std::string_view bytes, bool final) {
    do {
      const std::size_t size = std::min(bytes.size(), feedPieceSize);
      const bool last = final && size == bytes.size();
      const XML_Status status =
          XML_Parse(parser, bytes.data(), static_cast<int>(size), last ? XML_TRUE : XML_FALSE);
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

ExpatTokenizer::ExpatTokenizer(XmlTokenHandler& handler, std::string partName)
    : _state(std::make_unique<State>(handler, std::move(partName))) {
  State& state = *_state;
  // The encoding is fixed: a declaration in the document cannot switch the decoder.
  state.parser = XML_ParserCreate("UTF-8");
  if (state.parser == nullptr) {
    throw std::bad_alloc();
  }
#ifdef VELLOR_EXPAT_HAS_REPARSE_DEFERRAL
  // Every piece is parsed as it arrives, as XmlReader does, so both meet an error at the same byte.
  XML_SetReparseDeferralEnabled(state.parser, XML_FALSE);
#endif
  XML_SetUserData(state.parser, &state);
  XML_SetElementHandler(state.parser, &State::onStartElement, &State::onEndElement);
  XML_SetCharacterDataHandler(state.parser, &State::onCharacterData);
  XML_SetCdataSectionHandler(state.parser, &State::onStartCdata, &State::onEndCdata);
  XML_SetCommentHandler(state.parser, &State::onComment);
  XML_SetProcessingInstructionHandler(state.parser, &State::onProcessingInstruction);
  XML_SetStartDoctypeDeclHandler(state.parser, &State::onStartDoctype);
  XML_SetEntityDeclHandler(state.parser, &State::onEntityDeclaration);
  XML_SetSkippedEntityHandler(state.parser, &State::onSkippedEntity);
}

ExpatTokenizer::~ExpatTokenizer() = default;

void ExpatTokenizer::feed(std::string_view bytes) {
  State& state = *_state;
  if (state.failure) {
    std::rethrow_exception(state.failure);
  }
  // Every byte is checked before expat sees it, so malformed UTF-8 is a decoding error.
  state.validator.feed(bytes);
  if (!state.byteOrderMarkChecked) {
    if (state.head.size() + bytes.size() < byteOrderMark.size()) {
      state.head.append(bytes);
      return;
    }
    state.byteOrderMarkChecked = true;
    if (!state.head.empty()) {
      const std::size_t missing = byteOrderMark.size() - state.head.size();
      state.head.append(bytes.substr(0, missing));
      bytes.remove_prefix(missing);
      if (state.head != byteOrderMark) {
        state.parse(state.head, false);
      }
    } else if (bytes.substr(0, byteOrderMark.size()) == byteOrderMark) {
      bytes.remove_prefix(byteOrderMark.size());
    }
  }
  if (!bytes.empty()) {
    state.parse(bytes, false);
  }
}

void ExpatTokenizer::finish() {
  State& state = *_state;
  if (state.failure) {
    std::rethrow_exception(state.failure);
  }
  state.validator.finish();
  if (!state.byteOrderMarkChecked) {
    state.byteOrderMarkChecked = true;
    if (!state.head.empty()) {
      state.parse(state.head, false);
    }
  }
  state.parse({}, true);
  state.guarded([&] { state.flushText(); });
  if (state.failure) {
    std::rethrow_exception(state.failure);
  }
}

bool ExpatTokenizer::sawInternalSubset() const { return _state->sawInternalSubset; }

}  // namespace vellor::test

// The XML reader's feed loop: takes the stream in pieces, drops a leading byte-order mark, keeps an
// unfinished token until the bytes that complete it arrive, and hands each stretch of bytes to the
// part of the document it belongs to.
#include "core/xml/xml_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "core/errors.h"
#include "core/xml/impl/xml_bytes.h"
#include "core/xml/impl/xml_content.h"
#include "core/xml/impl/xml_cursor.h"
#include "core/xml/impl/xml_prolog.h"
#include "core/xml/xml_stream.h"

namespace vellor {

using xml_impl::byteOrderMark;
using xml_impl::firstMalformed;
using xml_impl::Mode;

struct XmlReader::State {
  xml_impl::XmlCursor cursor;
  xml_impl::XmlContent content;
  xml_impl::XmlProlog prolog;
  std::exception_ptr failure;
  std::uint64_t fed = 0;   // bytes fed so far
  std::string streamTail;  // the last bytes fed, up to three
  bool byteOrderMarkChecked = false;
  std::string head;   // the first bytes while fewer than a byte-order mark's three have arrived
  std::string carry;  // an unfinished token, from offset carryOffset
  std::uint64_t carryOffset = 0;

  State(XmlTokenHandler& handler, std::string partName)
      : cursor(handler, std::move(partName)), content(cursor, handler), prolog(cursor, content) {}

  // Parses bytes from `data`; returns how many were consumed: all but an unfinished token.
  std::size_t parse(const char* data, const char* end, std::uint64_t offset) {
    cursor.startBytes(data, offset);
    content.startBytes();
    const char* p = data;
    while (p < end) {
      switch (cursor.mode()) {
        case Mode::content:
          p = content.read(p, end);
          break;
        case Mode::prolog:
        case Mode::epilog:
          p = prolog.read(p, end);
          break;
        case Mode::comment:
          p = cursor.commentBody(p, end);
          break;
        case Mode::cdata:
          p = content.cdataBody(p, end);
          break;
      }
      if (cursor.takeStop()) {
        // An unfinished token: its bytes are read once more when it is complete, but bad UTF-8 in
        // them counts now.
        const char* bad = firstMalformed(p, end);
        if (bad != end) cursor.throwMalformed(cursor.offsetOf(bad));
        return static_cast<std::size_t>(p - data);
      }
    }
    return static_cast<std::size_t>(p - data);
  }

  // Parses a piece of the stream (after the byte-order mark stage) at the given stream offset.
  void consume(std::string_view bytes, std::uint64_t offset) {
    const char* data = bytes.data();
    const char* end = data + bytes.size();
    if (!carry.empty() && content.onlyContinuesValue(data, end)) {
      if (bytes.size() > maxXmlTextSize - carry.size()) cursor.throwMarkupLimit();
      carry.append(data, bytes.size());
      return;
    }
    while (!carry.empty() && data < end) {
      // Complete the unfinished token from the new bytes, at least as many as it holds so far.
      const std::size_t held = carry.size();
      const char* stop =
          static_cast<const char*>(std::memchr(data, '>', static_cast<std::size_t>(end - data)));
      std::size_t take =
          stop != nullptr ? static_cast<std::size_t>(stop - data) + 1 : static_cast<std::size_t>(end - data);
      take = std::min(std::max(take, held), static_cast<std::size_t>(end - data));
      carry.append(data, take);
      data += take;
      offset += take;
      cursor.setMoreFollows(data < end);
      const std::size_t used = parse(carry.data(), carry.data() + carry.size(), carryOffset);
      cursor.setMoreFollows(false);
      if (used >= held) {
        // The token is done; what is left of the appended bytes is read from the piece itself.
        const std::size_t back = carry.size() - used;
        data -= back;
        offset -= back;
        carry.clear();
        break;
      }
      carry.erase(0, used);
      carryOffset += used;
      if (carry.size() > maxXmlTextSize) cursor.throwMarkupLimit();
    }
    if (data == end) return;
    const std::size_t used = parse(data, end, offset);
    if (used < bytes.size() - static_cast<std::size_t>(data - bytes.data())) {
      carry.assign(data + used, end);
      carryOffset = offset + used;
      if (carry.size() > maxXmlTextSize) cursor.throwMarkupLimit();
    }
  }

  void feed(std::string_view bytes) {
    cursor.beginPiece(bytes, fed);
    std::string_view rest = bytes;
    if (!byteOrderMarkChecked) {
      if (head.size() + rest.size() < byteOrderMark.size()) {
        const std::string joined = head + std::string(rest);
        const char* bad = firstMalformed(joined.data(), joined.data() + joined.size());
        if (bad != joined.data() + joined.size()) {
          cursor.throwMalformed(static_cast<std::uint64_t>(bad - joined.data()));
        }
        head.append(rest);
        advance(bytes);
        return;
      }
      byteOrderMarkChecked = true;
      if (!head.empty()) {
        const std::size_t missing = byteOrderMark.size() - head.size();
        head.append(rest.substr(0, missing));
        rest.remove_prefix(missing);
        if (head != byteOrderMark) consume(head, 0);
      } else if (rest.substr(0, byteOrderMark.size()) == byteOrderMark) {
        rest.remove_prefix(byteOrderMark.size());
      }
      head.clear();
    }
    if (!rest.empty()) consume(rest, fed + (bytes.size() - rest.size()));
    advance(bytes);
  }

  void advance(std::string_view bytes) {
    fed += bytes.size();
    streamTail.append(bytes.substr(bytes.size() - std::min<std::size_t>(bytes.size(), 3)));
    if (streamTail.size() > 3) streamTail.erase(0, streamTail.size() - 3);
    cursor.endPiece(
        fed, std::string_view(streamTail).substr(streamTail.size() - xml_impl::truncatedTail(streamTail)));
  }

  void finish() {
    cursor.beginPiece({}, fed);
    const std::string& pending = cursor.pending();
    if (!pending.empty()) {
      throw DecodingError("Invalid UTF-8 in '" + cursor.partName() + "': sequence cut off at byte " +
                          std::to_string(fed - pending.size()));
    }
    if (!byteOrderMarkChecked) {
      byteOrderMarkChecked = true;
      if (!head.empty()) {
        const std::string bytes = head;
        head.clear();
        consume(bytes, 0);
      }
    }
    const Mode mode = cursor.mode();
    if (mode == Mode::cdata) cursor.failAt(fed, "unclosed CDATA section");
    if (!carry.empty() || mode == Mode::comment) cursor.failAt(fed, "unclosed token");
    if (mode != Mode::epilog) cursor.failAt(fed, "no element found");
  }
};

XmlReader::XmlReader(XmlTokenHandler& handler, std::string partName)
    : _state(std::make_unique<State>(handler, std::move(partName))) {}

XmlReader::~XmlReader() = default;

void XmlReader::feed(std::string_view bytes) {
  State& state = *_state;
  if (state.failure) std::rethrow_exception(state.failure);
  try {
    state.feed(bytes);
  } catch (...) {
    state.failure = std::current_exception();
    throw;
  }
}

void XmlReader::finish() {
  State& state = *_state;
  if (state.failure) std::rethrow_exception(state.failure);
  try {
    state.finish();
  } catch (...) {
    state.failure = std::current_exception();
    throw;
  }
}

}  // namespace vellor

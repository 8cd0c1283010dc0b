// The XML reader's feed loop, over a handler known at compile time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "core/errors.h"
#include "core/xml/impl/xml_bytes.h"
#include "core/xml/impl/xml_content.h"
#include "core/xml/impl/xml_cursor.h"
#include "core/xml/impl/xml_prolog.h"
#include "core/xml/xml_limits.h"

namespace vellor::xml_impl {

// The reader's feed loop over a handler known at compile time: takes the stream in pieces, drops a
// leading byte-order mark, keeps an unfinished token until the bytes that complete it arrive, and
// hands each stretch of bytes to the part of the document it belongs to.
template <typename Handler>
class XmlEngine {
 public:
  XmlEngine(Handler& handler, std::string partName)
      : _handler(handler),
        _cursor(std::move(partName)),
        _content(_cursor, handler),
        _prolog(_cursor, _content, handler) {}

  void feed(std::string_view bytes) {
    if (_failure) std::rethrow_exception(_failure);
    try {
      _feed(bytes);
    } catch (...) {
      _failure = std::current_exception();
      throw;
    }
  }

  // Ends the document; throws XmlError when it is incomplete.
  void finish() {
    if (_failure) std::rethrow_exception(_failure);
    try {
      _finish();
    } catch (...) {
      _failure = std::current_exception();
      throw;
    }
  }

 private:
  Handler& _handler;
  XmlCursor _cursor;
  XmlContent<Handler> _content;
  XmlProlog<Handler> _prolog;
  std::exception_ptr _failure;
  std::uint64_t _fed = 0;   // bytes fed so far
  std::string _streamTail;  // the last bytes fed, up to three
  bool _byteOrderMarkChecked = false;
  std::string _head;   // the first bytes while fewer than a byte-order mark's three have arrived
  std::string _carry;  // an unfinished token, from offset _carryOffset
  std::uint64_t _carryOffset = 0;

  // Parses bytes from `data`; returns how many were consumed: all but an unfinished token.
  std::size_t _parse(const char* data, const char* end, std::uint64_t offset) {
    _cursor.startBytes(data, offset);
    _content.startBytes();
    const char* p = data;
    while (p < end) {
      switch (_cursor.mode()) {
        case Mode::content:
          p = _content.read(p, end);
          break;
        case Mode::prolog:
        case Mode::epilog:
          p = _prolog.read(p, end);
          break;
        case Mode::comment:
          p = _cursor.commentBody(p, end, _handler);
          break;
        case Mode::cdata:
          p = _content.cdataBody(p, end);
          break;
      }
      if (_cursor.takeStop()) {
        // An unfinished token: its bytes are read once more when it is complete, but bad UTF-8 in
        // them counts now.
        const char* bad = p + firstMalformedUtf8(std::string_view(p, static_cast<std::size_t>(end - p)));
        if (bad != end) _cursor.throwMalformed(_cursor.offsetOf(bad));
        return static_cast<std::size_t>(p - data);
      }
    }
    return static_cast<std::size_t>(p - data);
  }

  // Parses a piece of the stream (after the byte-order mark stage) at the given stream offset.
  void _consume(std::string_view bytes, std::uint64_t offset) {
    const char* data = bytes.data();
    const char* end = data + bytes.size();
    if (!_carry.empty() && _content.onlyContinuesValue(data, end)) {
      if (bytes.size() > maxXmlTextSize - _carry.size()) _cursor.throwMarkupLimit();
      _carry.append(data, bytes.size());
      return;
    }
    while (!_carry.empty() && data < end) {
      // Complete the unfinished token from the new bytes, at least as many as it holds so far.
      const std::size_t held = _carry.size();
      const char* stop =
          static_cast<const char*>(std::memchr(data, '>', static_cast<std::size_t>(end - data)));
      std::size_t take =
          stop != nullptr ? static_cast<std::size_t>(stop - data) + 1 : static_cast<std::size_t>(end - data);
      take = std::min(std::max(take, held), static_cast<std::size_t>(end - data));
      _carry.append(data, take);
      data += take;
      offset += take;
      _cursor.setMoreFollows(data < end);
      const std::size_t used = _parse(_carry.data(), _carry.data() + _carry.size(), _carryOffset);
      _cursor.setMoreFollows(false);
      if (used >= held) {
        // The token is done; what is left of the appended bytes is read from the piece itself.
        const std::size_t back = _carry.size() - used;
        data -= back;
        offset -= back;
        _carry.clear();
        break;
      }
      _carry.erase(0, used);
      _carryOffset += used;
      if (_carry.size() > maxXmlTextSize) _cursor.throwMarkupLimit();
    }
    if (data == end) return;
    const std::size_t used = _parse(data, end, offset);
    if (used < bytes.size() - static_cast<std::size_t>(data - bytes.data())) {
      _carry.assign(data + used, end);
      _carryOffset = offset + used;
      if (_carry.size() > maxXmlTextSize) _cursor.throwMarkupLimit();
    }
  }

  void _feed(std::string_view bytes) {
    _cursor.beginPiece(bytes, _fed);
    std::string_view rest = bytes;
    if (!_byteOrderMarkChecked) {
      if (_head.size() + rest.size() < utf8ByteOrderMark.size()) {
        const std::string joined = _head + std::string(rest);
        const std::size_t bad = firstMalformedUtf8(joined);
        if (bad != joined.size()) _cursor.throwMalformed(bad);
        _head.append(rest);
        _advance(bytes);
        return;
      }
      _byteOrderMarkChecked = true;
      if (!_head.empty()) {
        const std::size_t missing = utf8ByteOrderMark.size() - _head.size();
        _head.append(rest.substr(0, missing));
        rest.remove_prefix(missing);
        if (_head != utf8ByteOrderMark) _consume(_head, 0);
      } else if (rest.substr(0, utf8ByteOrderMark.size()) == utf8ByteOrderMark) {
        rest.remove_prefix(utf8ByteOrderMark.size());
      }
      _head.clear();
    }
    if (!rest.empty()) _consume(rest, _fed + (bytes.size() - rest.size()));
    _advance(bytes);
  }

  void _advance(std::string_view bytes) {
    _fed += bytes.size();
    _streamTail.append(bytes.substr(bytes.size() - std::min<std::size_t>(bytes.size(), 3)));
    if (_streamTail.size() > 3) _streamTail.erase(0, _streamTail.size() - 3);
    _cursor.endPiece(
        _fed,
        std::string_view(_streamTail).substr(_streamTail.size() - truncatedSequenceLength(_streamTail)));
  }

  void _finish() {
    _cursor.beginPiece({}, _fed);
    const std::string& pending = _cursor.pending();
    if (!pending.empty()) {
      throw DecodingError("Invalid UTF-8 in '" + _cursor.partName() + "': sequence cut off at byte " +
                          std::to_string(_fed - pending.size()));
    }
    if (!_byteOrderMarkChecked) {
      _byteOrderMarkChecked = true;
      if (!_head.empty()) {
        const std::string bytes = _head;
        _head.clear();
        _consume(bytes, 0);
      }
    }
    const Mode mode = _cursor.mode();
    if (mode == Mode::cdata) _cursor.failAt(_fed, "unclosed CDATA section");
    if (!_carry.empty() || mode == Mode::comment) _cursor.failAt(_fed, "unclosed token");
    if (mode != Mode::epilog) _cursor.failAt(_fed, "no element found");
  }
};

}  // namespace vellor::xml_impl

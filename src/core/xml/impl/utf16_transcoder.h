// UTF-16 parts read as the same text in UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/errors.h"
#include "core/text/utf8.h"

namespace vellor::xml_impl {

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

}  // namespace vellor::xml_impl

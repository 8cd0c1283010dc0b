// One decoded cell value: absent, text, integer, double or boolean.
#pragma once

#include <concepts>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "spreadsheet/cell_store.h"

namespace vellor {

// The value of a place that holds no cell.
struct Absent {
  bool operator==(const Absent&) const = default;
};

// One decoded cell: absent, text, 64-bit integer, double or boolean, in 16 bytes. A decoded table
// holds millions of them, so texts of up to 15 bytes are stored inside the value and longer ones
// in one exact-size block of their own.
class DecodedValue {
 public:
  using Kind = CellKind;

  DecodedValue() noexcept { _tag = 0; }
  DecodedValue(Absent) noexcept : DecodedValue() {}
  DecodedValue(std::string_view text) { _setText(text); }
  DecodedValue(const std::string& text) : DecodedValue(std::string_view(text)) {}
  DecodedValue(const char* text) : DecodedValue(std::string_view(text)) {}
  template <std::integral Integer>
  requires(!std::same_as<Integer, bool>) DecodedValue(Integer integer)
  noexcept { _store(static_cast<std::int64_t>(integer), Kind::integer); }
  DecodedValue(double real) noexcept { _store(real, Kind::real); }
  DecodedValue(bool flag) noexcept { _store(flag, Kind::boolean); }

  DecodedValue(const DecodedValue& other) {
    if (other._isLongText()) {
      _setText(other.text());
    } else {
      std::memcpy(static_cast<void*>(this), &other, sizeof(DecodedValue));
    }
  }
  DecodedValue(DecodedValue&& other) noexcept {
    std::memcpy(static_cast<void*>(this), &other, sizeof(DecodedValue));
    other._tag = 0;
  }
  DecodedValue& operator=(const DecodedValue& other) {
    if (this != &other) *this = DecodedValue(other);
    return *this;
  }
  DecodedValue& operator=(DecodedValue&& other) noexcept {
    if (this != &other) {
      _release();
      std::memcpy(static_cast<void*>(this), &other, sizeof(DecodedValue));
      other._tag = 0;
    }
    return *this;
  }
  ~DecodedValue() { _release(); }

  [[nodiscard]] Kind kind() const noexcept { return static_cast<Kind>(_tag & kindBits); }
  [[nodiscard]] bool isText() const noexcept { return kind() == Kind::text; }
  [[nodiscard]] bool isInteger() const noexcept { return kind() == Kind::integer; }

  // The payload of each kind; only valid for a value of that kind.
  [[nodiscard]] std::string_view text() const noexcept {
    if (_isLongText()) return {_load<const char*>(), _load<std::uint32_t>(pointerSize)};
    return {_bytes, static_cast<std::size_t>(_tag >> lengthShift)};
  }
  [[nodiscard]] std::int64_t integer() const noexcept { return _load<std::int64_t>(); }
  [[nodiscard]] double real() const noexcept { return _load<double>(); }
  [[nodiscard]] bool boolean() const noexcept { return _load<bool>(); }

  // Calls `visitor` with the payload: Absent, std::string, std::int64_t, double or bool.
  template <typename Visitor>
  decltype(auto) visit(Visitor&& visitor) const {
    switch (kind()) {
      case Kind::text:
        return visitor(std::string(text()));
      case Kind::integer:
        return visitor(integer());
      case Kind::real:
        return visitor(real());
      case Kind::boolean:
        return visitor(boolean());
      case Kind::absent:
        break;
    }
    return visitor(Absent{});
  }

  // Same kind and same payload; doubles compare as doubles.
  friend bool operator==(const DecodedValue& a, const DecodedValue& b) noexcept {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
      case Kind::text:
        return a.text() == b.text();
      case Kind::integer:
        return a.integer() == b.integer();
      case Kind::real:
        return a.real() == b.real();
      case Kind::boolean:
        return a.boolean() == b.boolean();
      case Kind::absent:
        break;
    }
    return true;
  }

 private:
  static constexpr std::size_t inlineCapacity = 15;
  static constexpr std::size_t pointerSize = sizeof(const char*);
  static constexpr std::uint8_t kindBits = 0x07;
  static constexpr std::uint8_t longTextBit = 0x08;
  static constexpr int lengthShift = 4;

  // Payload bytes (the inline text, or a number, or a long text's address and length), then the
  // tag: the kind, the long-text bit and an inline text's length.
  alignas(8) char _bytes[inlineCapacity];
  std::uint8_t _tag;

  [[nodiscard]] bool _isLongText() const noexcept { return (_tag & longTextBit) != 0; }

  template <typename T>
  [[nodiscard]] T _load(std::size_t offset = 0) const noexcept {
    T value;
    std::memcpy(&value, _bytes + offset, sizeof(T));
    return value;
  }

  template <typename T>
  void _store(T value, Kind kind) noexcept {
    std::memcpy(_bytes, &value, sizeof(T));
    _tag = static_cast<std::uint8_t>(kind);
  }

  void _setText(std::string_view text) {
    if (text.size() <= inlineCapacity) {
      std::memcpy(_bytes, text.data(), text.size());
      _tag = static_cast<std::uint8_t>(static_cast<std::uint8_t>(Kind::text) | (text.size() << lengthShift));
      return;
    }
    // Decoded texts stay far below 4 GiB: every table's texts together are held to a limit.
    char* block = new char[text.size()];
    std::memcpy(block, text.data(), text.size());
    const auto length = static_cast<std::uint32_t>(text.size());
    std::memcpy(_bytes, &block, pointerSize);
    std::memcpy(_bytes + pointerSize, &length, sizeof length);
    _tag = static_cast<std::uint8_t>(static_cast<std::uint8_t>(Kind::text) | longTextBit);
  }

  void _release() noexcept {
    if (_isLongText()) delete[] _load<char*>();
  }
};

static_assert(sizeof(DecodedValue) == 16);

inline bool isAbsent(const DecodedValue& value) { return value.kind() == DecodedValue::Kind::absent; }

// The cell of a decoded value, its text copied into the codec's arena.
inline Cell cellOf(CellCodec& codec, const DecodedValue& value) {
  switch (value.kind()) {
    case CellKind::text:
      return codec.text(value.text());
    case CellKind::integer:
      return codec.integer(value.integer());
    case CellKind::real:
      return codec.real(value.real());
    case CellKind::boolean:
      return CellCodec::boolean(value.boolean());
    case CellKind::absent:
      break;
  }
  return {};
}

// The cell of a decoded value, its text stored or found in `cache`.
inline Cell cellOf(TextCache& cache, CellCodec& codec, const DecodedValue& value) {
  return value.isText() ? cache.text(codec, value.text()) : cellOf(codec, value);
}

// The value a cell holds.
inline DecodedValue decodedOf(const CellCodec& codec, Cell cell) {
  switch (cell.kind()) {
    case CellKind::text:
      return DecodedValue(codec.textOf(cell));
    case CellKind::integer:
      return DecodedValue(codec.integerOf(cell));
    case CellKind::real:
      return DecodedValue(codec.realOf(cell));
    case CellKind::boolean:
      return DecodedValue(CellCodec::booleanOf(cell));
    case CellKind::absent:
      break;
  }
  return {};
}

}  // namespace vellor

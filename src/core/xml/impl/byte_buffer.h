// A growing byte buffer for the XML reader: attribute values and the names of open elements.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

namespace vellor::xml_impl {

// A byte buffer whose appends stay inline.
class ByteBuffer {
 public:
  void clear() { _size = 0; }
  // Keeps the first `size` bytes (no more than it holds).
  void resize(std::size_t size) { _size = size; }
  [[nodiscard]] std::size_t size() const { return _size; }
  [[nodiscard]] const char* data() const { return _bytes.get(); }
  void append(const char* p, std::size_t n) {
    if (n > _capacity - _size) _grow(n);
    char* to = _bytes.get() + _size;
    // Names and short values are copied inline; a call to memcpy costs more than they do.
    if (n <= 16) {
      for (std::size_t i = 0; i < n; ++i) to[i] = p[i];
    } else {
      std::memcpy(to, p, n);
    }
    _size += n;
  }
  void push(char c) {
    if (_size == _capacity) _grow(1);
    _bytes[_size++] = c;
  }

 private:
  std::unique_ptr<char[]> _bytes;
  std::size_t _size = 0;
  std::size_t _capacity = 0;

  void _grow(std::size_t n) {
    const std::size_t capacity = std::max(_capacity * 2, std::max<std::size_t>(_size + n, 256));
    std::unique_ptr<char[]> bytes(new char[capacity]);
    if (_size > 0) std::memcpy(bytes.get(), _bytes.get(), _size);
    _bytes = std::move(bytes);
    _capacity = capacity;
  }
};

}  // namespace vellor::xml_impl

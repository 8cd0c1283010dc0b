// A map from text keys that keeps the order of first insertion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellor {

// Map from text keys that keeps the order of first insertion; storing under a present key
// replaces the value in place.
//
// The entries sit in one vector in insertion order; an open-addressing table of positions
// into it finds them. A sheet indexes every row, so this avoids a heap node per key. `Key` is
// std::string, or std::string_view for keys that live as long as the map elsewhere.
template <typename Value, typename Key = std::string>
class OrderedMap {
 public:
  using Entry = std::pair<Key, Value>;

  void set(Key key, Value value) {
    const std::size_t hash = _hash(key);
    if (!_slots.empty()) {
      if (const std::size_t at = _findSlot(key, hash); _slots[at] != 0) {
        _entries[_slots[at] - 1].second = std::move(value);
        return;
      }
    }
    if ((_entries.size() + 1) * 2 > _slots.size()) _rehash(_entries.size() + 1);
    _slots[_findSlot(key, hash)] = static_cast<std::uint32_t>(_entries.size() + 1);
    _entries.emplace_back(std::move(key), std::move(value));
  }

  const Value* find(std::string_view key) const {
    if (_slots.empty()) return nullptr;
    const std::uint32_t slot = _slots[_findSlot(key, _hash(key))];
    return slot == 0 ? nullptr : &_entries[slot - 1].second;
  }
  Value* find(std::string_view key) {
    return const_cast<Value*>(static_cast<const OrderedMap&>(*this).find(key));
  }
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  // Makes room for `count` entries without further growth.
  void reserve(std::size_t count) {
    _entries.reserve(count);
    if (count * 2 > _slots.size()) _rehash(count);
  }

  std::size_t size() const { return _entries.size(); }
  bool empty() const { return _entries.empty(); }
  void clear() {
    _entries.clear();
    _slots.clear();
  }

  auto begin() const { return _entries.begin(); }
  auto end() const { return _entries.end(); }
  auto begin() { return _entries.begin(); }
  auto end() { return _entries.end(); }
  const std::vector<Entry>& entries() const { return _entries; }

 private:
  std::vector<Entry> _entries;
  // Power-of-two table, at most half full; 0 is a free slot, n stands for _entries[n - 1].
  std::vector<std::uint32_t> _slots;

  static std::size_t _hash(std::string_view key) { return std::hash<std::string_view>()(key); }

  // The slot that holds `key`, or the free slot where it belongs.
  std::size_t _findSlot(std::string_view key, std::size_t hash) const {
    const std::size_t mask = _slots.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const std::uint32_t slot = _slots[at];
      if (slot == 0 || _entries[slot - 1].first == key) return at;
    }
  }

  void _rehash(std::size_t count) {
    std::size_t capacity = 16;
    while (capacity < count * 2) capacity *= 2;
    if (capacity <= _slots.size()) return;
    _slots.assign(capacity, 0);
    for (std::size_t i = 0; i < _entries.size(); ++i) {
      _slots[_findSlot(_entries[i].first, _hash(_entries[i].first))] = static_cast<std::uint32_t>(i + 1);
    }
  }
};

}  // namespace vellor

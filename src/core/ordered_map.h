#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vellor {

// Map from text keys that keeps the order of first insertion; storing under a present key
// replaces the value in place.
template <typename Value>
class OrderedMap {
 public:
  using Entry = std::pair<std::string, Value>;

  void set(std::string key, Value value) {
    auto found = _positions.find(key);
    if (found != _positions.end()) {
      _entries[found->second].second = std::move(value);
      return;
    }
    _positions.emplace(key, _entries.size());
    _entries.emplace_back(std::move(key), std::move(value));
  }

  const Value* find(std::string_view key) const {
    auto found = _positions.find(std::string(key));
    return found == _positions.end() ? nullptr : &_entries[found->second].second;
  }
  Value* find(std::string_view key) {
    auto found = _positions.find(std::string(key));
    return found == _positions.end() ? nullptr : &_entries[found->second].second;
  }
  bool contains(std::string_view key) const { return find(key) != nullptr; }

  std::size_t size() const { return _entries.size(); }
  bool empty() const { return _entries.empty(); }
  void clear() {
    _entries.clear();
    _positions.clear();
  }

  auto begin() const { return _entries.begin(); }
  auto end() const { return _entries.end(); }
  auto begin() { return _entries.begin(); }
  auto end() { return _entries.end(); }
  const std::vector<Entry>& entries() const { return _entries; }

 private:
  std::vector<Entry> _entries;
  std::unordered_map<std::string, std::size_t> _positions;
};

}  // namespace vellor

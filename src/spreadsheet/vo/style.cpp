// The display style of a cell, interned.
#include "spreadsheet/vo/style.h"

#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "spreadsheet/vo/default_colors.h"

namespace vellor {

namespace {

std::size_t combine(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2));
}

// The interned styles, keyed by font colour, a NUL and background colour. Nodes of an
// unordered_map keep their address, and entries are never removed.
class StylePool {
 public:
  const Style* find(std::string_view fontColor, std::string_view backgroundColor) {
    std::string key;
    key.reserve(fontColor.size() + 1 + backgroundColor.size());
    key.append(fontColor).push_back('\0');
    key.append(backgroundColor);
    const std::lock_guard<std::mutex> lock(_mutex);
    auto found = _styles.find(key);
    if (found != _styles.end()) return found->second.get();
    auto style =
        std::make_unique<Style>("left", std::string(fontColor), std::string(backgroundColor), false, false);
    const Style* result = style.get();
    _styles.emplace(std::move(key), std::move(style));
    return result;
  }

 private:
  std::mutex _mutex;
  std::unordered_map<std::string, std::unique_ptr<Style>> _styles;
};

StylePool& pool() {
  // Deliberately never destroyed: cells may refer to pooled styles until the very end.
  static auto* instance = new StylePool();
  return *instance;
}

}  // namespace

Style::Style(std::string align, std::string fontColor, std::string backgroundColor, bool bold, bool italic)
    : _align(std::move(align)),
      _fontColor(std::move(fontColor)),
      _backgroundColor(std::move(backgroundColor)),
      _bold(bold),
      _italic(italic) {}

// Styles compare as the list ("left", fontColor, backgroundColor, false, false): only the
// colours tell two styles apart.
bool Style::operator==(const Style& other) const {
  return _fontColor == other._fontColor && _backgroundColor == other._backgroundColor;
}

std::size_t Style::hashCode() const {
  const std::hash<std::string_view> hashText;
  const std::hash<bool> hashBool;
  std::size_t seed = hashText("Style");
  seed = combine(seed, hashText("left"));
  seed = combine(seed, hashText(_fontColor));
  seed = combine(seed, hashText(_backgroundColor));
  seed = combine(seed, hashBool(false));
  seed = combine(seed, hashBool(false));
  return seed;
}

std::string Style::toString() const {
  return "Style(align=" + _align + ", fontColor=" + _fontColor + ", backgroundColor=" + _backgroundColor +
         ", bold=" + (_bold ? "true" : "false") + ", italic=" + (_italic ? "true" : "false") + ")";
}

const Style& Style::defaultStyle() {
  static const auto* style =
      new Style("left", std::string(defaultFontColor), std::string(defaultBackgroundColor), false, false);
  return *style;
}

const Style* Style::intern(std::string_view fontColor, std::string_view backgroundColor) {
  if (fontColor == defaultFontColor && backgroundColor == defaultBackgroundColor) {
    return &defaultStyle();
  }
  // Readers ask for the same colours cell after cell: remember the last answer per thread.
  thread_local const Style* last = nullptr;
  if (last != nullptr && last->fontColor() == fontColor && last->backgroundColor() == backgroundColor) {
    return last;
  }
  last = pool().find(fontColor, backgroundColor);
  return last;
}

}  // namespace vellor

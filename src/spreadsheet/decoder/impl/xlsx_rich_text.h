// The text of a shared-string item or an inline string, gathered from XML events.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/xml/xml_name.h"
#include "spreadsheet/decoder/impl/xlsx_names.h"

namespace vellor {

// Gathers, from a stream of events, the text of a shared-string item or an inline string: the
// direct text of every "t" element inside it that is not inside a phonetic run ("rPh"), in
// document order, joined. Phonetic runs hold a reading aid for the base text (furigana), not text
// of the cell, so they are left out.
class XlsxRichText {
 public:
  // Forgets everything gathered, for a new item.
  void clear() {
    _slotCount = 0;
    _open.clear();
    _phoneticDepth = 0;
    _sawRun = false;
    _bytes = 0;
  }

  // An element opened inside the item; `depth` is its own nesting depth.
  void startElement(const XmlName& name, std::size_t depth) {
    if (name.id == sml::t) {
      _sawRun = true;
      if (_phoneticDepth == 0) {
        // Runs keep the order of their start tags, even when one "t" sits inside another.
        if (_slotCount == _slots.size()) _slots.emplace_back();
        _slots[_slotCount].clear();
        _open.push_back(OpenRun{depth, _slotCount});
        ++_slotCount;
      }
    } else if (name.id == sml::rPh) {
      ++_phoneticDepth;
    }
  }

  void endElement(const XmlName& name, std::size_t depth) {
    if (name.id == sml::t) {
      if (!_open.empty() && _open.back().depth == depth) _open.pop_back();
    } else if (name.id == sml::rPh) {
      --_phoneticDepth;
    }
  }

  // A text node whose parent is the innermost open element, which has nesting depth `depth`.
  // `append` adds the node to a text (the element-text rule of the decoder).
  template <typename Append>
  void text(std::string_view node, std::size_t depth, Append append) {
    if (_open.empty() || _open.back().depth != depth) return;
    std::string& slot = _slots[_open.back().slot];
    std::size_t before = slot.size();
    append(node, slot);
    _bytes += slot.size() - before;
  }

  // True once any "t" was seen, inside a phonetic run or not.
  [[nodiscard]] bool sawRun() const { return _sawRun; }
  // Text bytes gathered so far.
  [[nodiscard]] std::size_t bytes() const { return _bytes; }
  [[nodiscard]] std::size_t slotCount() const { return _slotCount; }

  // Size of the text of the runs from `firstSlot` on.
  [[nodiscard]] std::size_t size(std::size_t firstSlot) const {
    std::size_t total = 0;
    for (std::size_t i = firstSlot; i < _slotCount; ++i) total += _slots[i].size();
    return total;
  }
  // Appends the text of the runs from `firstSlot` on.
  void appendTo(std::string& out, std::size_t firstSlot) const {
    for (std::size_t i = firstSlot; i < _slotCount; ++i) out += _slots[i];
  }

 private:
  struct OpenRun {
    std::size_t depth;
    std::size_t slot;
  };
  std::vector<std::string> _slots;  // kept between items so their buffers are reused
  std::size_t _slotCount = 0;
  std::vector<OpenRun> _open;
  std::size_t _phoneticDepth = 0;
  bool _sawRun = false;
  std::size_t _bytes = 0;
};

}  // namespace vellor

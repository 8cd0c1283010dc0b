// The texts a sheet shows for decoded values, made as cells of the workbook's arena.
#include "spreadsheet/sheet_texts.h"

#include "core/text/number_text.h"
#include "spreadsheet/sheet.h"

namespace vellor {

// A text that already passes the check is cached as it stands; any other is rewritten first.
// Either way the cache only ever holds rewritten texts, and a text that recurs gets the same cell
// back.
Cell SheetTexts::text(std::string_view text) {
  if (Sheet::isConvertedCellText(text)) return _cache.text(_codec, text);
  return _cache.text(_codec, Sheet::convertCellText(text));
}

// Goes straight to the codec, past the cache, so each call stores its text anew, even when an
// equal text was stored before.
Cell SheetTexts::uniqueText(std::string_view text) {
  if (Sheet::isConvertedCellText(text)) return _codec.text(text);
  return _codec.text(Sheet::convertCellText(text));
}

// The digits are written into a buffer on the stack and then stored through the cache, so equal
// numbers share one stored text.
Cell SheetTexts::integer(std::int64_t value) {
  char buffer[maxNumberTextSize];
  return _cache.text(_codec, writeIntegerText(value, buffer));
}

Cell SheetTexts::real(double value) {
  char buffer[maxNumberTextSize];
  return _cache.text(_codec, writeDoubleText(value, buffer));
}

Cell SheetTexts::boolean(bool value) {
  // Each of the two texts is stored at most once per SheetTexts, on its first request; later calls
  // return the remembered cell.
  Cell& cell = value ? _true : _false;
  if (cell.isAbsent()) cell = _codec.text(value ? "true" : "false");
  return cell;
}

Cell SheetTexts::of(const DecodedValue& value) {
  switch (value.kind()) {
    case CellKind::text:
      return text(value.text());
    case CellKind::integer:
      return integer(value.integer());
    case CellKind::real:
      return real(value.real());
    case CellKind::boolean:
      return boolean(value.boolean());
    // An absent value falls out of the switch and gives a default cell, which is absent, as the
    // checks on _true and _false rely on.
    case CellKind::absent:
      break;
  }
  return {};
}

Cell SheetTexts::of(Cell cell) {
  switch (cell.kind()) {
    case CellKind::text: {
      const std::string_view stored = _codec.textOf(cell);
      // A stored text that already passes the check comes back as the very same cell, with nothing
      // stored; any other has its rewrite stored through the cache.
      return Sheet::isConvertedCellText(stored) ? cell : _cache.text(_codec, Sheet::convertCellText(stored));
    }
    case CellKind::integer:
      return integer(_codec.integerOf(cell));
    case CellKind::real:
      return real(_codec.realOf(cell));
    case CellKind::boolean:
      return boolean(CellCodec::booleanOf(cell));
    case CellKind::absent:
      break;
  }
  return {};
}

}  // namespace vellor

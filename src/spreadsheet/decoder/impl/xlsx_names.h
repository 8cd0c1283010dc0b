// The SpreadsheetML names the xlsx decoder reads.
#pragma once

#include <array>

#include "core/xml/xml_name.h"
#include "spreadsheet/decoder/package/workbook_namespaces.h"

namespace vellor {

// The SpreadsheetML names the XLSX decoder reads, each with its number.
namespace sml {

// Elements.
enum Element : XmlNameId {
  // Element ids run from 1 up in the order listed, worksheet 1 to bgColor 20; attribute ids below
  // start again at 1, so a number alone does not tell an element from an attribute.
  worksheet = 1,
  sheetData,
  row,
  c,
  // Only the first "v" child of a cell gives its value; for "str", "e" and inline-string cells its
  // text also decodes "_xHHHH_" escapes.
  v,
  t,
  // Phonetic run: XlsxRichText leaves out every "t" inside one, counting nesting so that runs
  // within runs stay out too.
  rPh,
  si,
  sst,
  sheet,
  workbookPr,
  cellXfs,
  cellStyleXfs,
  xf,
  numFmts,
  numFmt,
  indexedColors,
  rgbColor,
  patternFill,
  bgColor,
};

// Attributes.
namespace attr {
enum Attribute : XmlNameId {
  r = 1,
  s,
  // A cell's type: "s", "b", "e", "d", "str" and "inlineStr" are known; any other value, or none,
  // reads the cell as a number.
  t,
  name,
  relationshipId,
  // Read trimmed; "1", "true" and "on" select the 1904 date system, while anything else, or no
  // attribute, keeps serial dates counting from 1899-12-30.
  date1904,
  numFmtId,
  formatCode,
  rgb,
  patternType,
  indexed,
  fillId,
  uniqueCount,
};
}  // namespace attr

// Each enumerator above has one entry here, in the same order, pairing its id with a namespace and
// a local name; attributes without a prefix are in no namespace.
inline constexpr std::array names = {
    xmlElementName(worksheet, WorkbookNs::spreadsheetml, "worksheet"),
    xmlElementName(sheetData, WorkbookNs::spreadsheetml, "sheetData"),
    xmlElementName(row, WorkbookNs::spreadsheetml, "row"),
    xmlElementName(c, WorkbookNs::spreadsheetml, "c"),
    xmlElementName(v, WorkbookNs::spreadsheetml, "v"),
    xmlElementName(t, WorkbookNs::spreadsheetml, "t"),
    xmlElementName(rPh, WorkbookNs::spreadsheetml, "rPh"),
    xmlElementName(si, WorkbookNs::spreadsheetml, "si"),
    xmlElementName(sst, WorkbookNs::spreadsheetml, "sst"),
    xmlElementName(sheet, WorkbookNs::spreadsheetml, "sheet"),
    xmlElementName(workbookPr, WorkbookNs::spreadsheetml, "workbookPr"),
    xmlElementName(cellXfs, WorkbookNs::spreadsheetml, "cellXfs"),
    xmlElementName(cellStyleXfs, WorkbookNs::spreadsheetml, "cellStyleXfs"),
    xmlElementName(xf, WorkbookNs::spreadsheetml, "xf"),
    xmlElementName(numFmts, WorkbookNs::spreadsheetml, "numFmts"),
    xmlElementName(numFmt, WorkbookNs::spreadsheetml, "numFmt"),
    xmlElementName(indexedColors, WorkbookNs::spreadsheetml, "indexedColors"),
    xmlElementName(rgbColor, WorkbookNs::spreadsheetml, "rgbColor"),
    xmlElementName(patternFill, WorkbookNs::spreadsheetml, "patternFill"),
    xmlElementName(bgColor, WorkbookNs::spreadsheetml, "bgColor"),
    xmlAttributeName(attr::r, XmlNs::none, "r"),
    xmlAttributeName(attr::s, XmlNs::none, "s"),
    xmlAttributeName(attr::t, XmlNs::none, "t"),
    xmlAttributeName(attr::name, XmlNs::none, "name"),
    // The relationship id of a sheet entry, "r:id" with the usual prefix.
    xmlAttributeName(attr::relationshipId, WorkbookNs::officeRelationships, "r:id"),
    xmlAttributeName(attr::date1904, XmlNs::none, "date1904"),
    xmlAttributeName(attr::numFmtId, XmlNs::none, "numFmtId"),
    xmlAttributeName(attr::formatCode, XmlNs::none, "formatCode"),
    xmlAttributeName(attr::rgb, XmlNs::none, "rgb"),
    xmlAttributeName(attr::patternType, XmlNs::none, "patternType"),
    xmlAttributeName(attr::indexed, XmlNs::none, "indexed"),
    xmlAttributeName(attr::fillId, XmlNs::none, "fillId"),
    xmlAttributeName(attr::uniqueCount, XmlNs::none, "uniqueCount"),
};

}  // namespace sml

// The parts of an xlsx workbook are read with these names.
inline constexpr XmlVocabulary xlsxVocabulary{workbookNamespaces, sml::names};

}  // namespace vellor

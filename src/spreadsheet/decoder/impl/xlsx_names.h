// The SpreadsheetML names the xlsx decoder reads.
#pragma once

#include "core/xml/xml_name.h"
#include "spreadsheet/decoder/package/workbook_namespaces.h"

namespace vellor {

// The SpreadsheetML names the XLSX decoder reads.
namespace sml {
constexpr XmlQName worksheet = xmlQName(WorkbookNs::spreadsheetml, "worksheet");
constexpr XmlQName sheetData = xmlQName(WorkbookNs::spreadsheetml, "sheetData");
constexpr XmlQName row = xmlQName(WorkbookNs::spreadsheetml, "row");
constexpr XmlQName c = xmlQName(WorkbookNs::spreadsheetml, "c");
constexpr XmlQName v = xmlQName(WorkbookNs::spreadsheetml, "v");
constexpr XmlQName t = xmlQName(WorkbookNs::spreadsheetml, "t");
constexpr XmlQName rPh = xmlQName(WorkbookNs::spreadsheetml, "rPh");
constexpr XmlQName si = xmlQName(WorkbookNs::spreadsheetml, "si");
constexpr XmlQName sst = xmlQName(WorkbookNs::spreadsheetml, "sst");
constexpr XmlQName sheet = xmlQName(WorkbookNs::spreadsheetml, "sheet");
constexpr XmlQName workbookPr = xmlQName(WorkbookNs::spreadsheetml, "workbookPr");
constexpr XmlQName cellXfs = xmlQName(WorkbookNs::spreadsheetml, "cellXfs");
constexpr XmlQName cellStyleXfs = xmlQName(WorkbookNs::spreadsheetml, "cellStyleXfs");
constexpr XmlQName xf = xmlQName(WorkbookNs::spreadsheetml, "xf");
constexpr XmlQName numFmts = xmlQName(WorkbookNs::spreadsheetml, "numFmts");
constexpr XmlQName numFmt = xmlQName(WorkbookNs::spreadsheetml, "numFmt");
constexpr XmlQName indexedColors = xmlQName(WorkbookNs::spreadsheetml, "indexedColors");
constexpr XmlQName rgbColor = xmlQName(WorkbookNs::spreadsheetml, "rgbColor");
constexpr XmlQName patternFill = xmlQName(WorkbookNs::spreadsheetml, "patternFill");
constexpr XmlQName bgColor = xmlQName(WorkbookNs::spreadsheetml, "bgColor");
// The relationship id of a sheet entry, "r:id" with the usual prefix.
constexpr XmlQName relationshipId = xmlQName(WorkbookNs::officeRelationships, "r:id");
}  // namespace sml

}  // namespace vellor

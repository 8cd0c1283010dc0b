#include "spreadsheet/decoder/spreadsheet_decoder.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

#include "core/errors.h"
#include "core/extensions/string_extension.h"
#include "core/text/utf8.h"
#include "core/xml/xml_document.h"
#include "spreadsheet/decoder/impl/ods_decoder.h"
#include "spreadsheet/decoder/impl/opc_package.h"
#include "spreadsheet/decoder/impl/workbook_namespaces.h"
#include "spreadsheet/decoder/impl/xlsx_decoder.h"

namespace vellor {

namespace {

// A decimal integer: an optional sign and ASCII digits only, fitting in 64 bits.
std::optional<std::int64_t> parseDecimal(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    text.remove_prefix(1);
  }
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::uint64_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (error != std::errc() || end != text.data() + text.size() || magnitude > largest + (negative ? 1 : 0)) {
    return std::nullopt;
  }
  if (!negative) {
    return static_cast<std::int64_t>(magnitude);
  }
  return magnitude == largest + 1 ? std::numeric_limits<std::int64_t>::min()
                                  : -static_cast<std::int64_t>(magnitude);
}

// The reference without its first `count` user-perceived characters. In ASCII only CR LF joins
// two characters into one, so such references skip the segmentation.
std::string_view rowTextOf(std::string_view cellId, std::size_t count, std::string& storage) {
  const bool plain = std::all_of(cellId.begin(), cellId.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; });
  if (plain) {
    return cellId.substr(count);
  }
  storage = StringExtension::getRange(cellId, count);
  return storage;
}

// An OLE compound file: a legacy binary workbook, or an encrypted OOXML package wrapped in one.
constexpr std::string_view compoundFileSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// True when a compound file has a stream named "EncryptionInfo", as the Office encryption writes
// one beside the encrypted package. Directory entries are 128-byte records at 128-byte steps of
// the sectors after the 512-byte header: the name in UTF-16LE, its length in bytes (with the
// terminating zero) at offset 64, and the entry type (2 for a stream) at offset 66.
bool hasEncryptionInfoStream(std::string_view bytes) {
  constexpr std::u16string_view name = u"EncryptionInfo";
  constexpr std::size_t nameBytes = (name.size() + 1) * 2;
  for (std::size_t at = 512; at + 128 <= bytes.size(); at += 128) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
    if (byte(64) != nameBytes || byte(65) != 0 || byte(66) != 2) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      same = byte(2 * i) == (name[i] & 0xFF) && byte(2 * i + 1) == (name[i] >> 8);
    }
    if (same) return true;
  }
  return false;
}

// The OpenDocument manifest of a package, or nothing when it has none or it cannot be read.
std::optional<XmlDocument> readManifest(const ZipArchive& archive) {
  try {
    const std::optional<std::string> bytes = archive.read("META-INF/manifest.xml", maxWholePartSize);
    if (!bytes) return std::nullopt;
    return XmlDocument::parse(*bytes, "META-INF/manifest.xml", workbookNamespaces);
  } catch (const Error&) {
    return std::nullopt;
  }
}

constexpr XmlQName manifestFileEntry = xmlQName(WorkbookNs::odfManifest, "manifest:file-entry");
constexpr XmlQName manifestFullPath = xmlQName(WorkbookNs::odfManifest, "manifest:full-path");
constexpr XmlQName manifestMediaType = xmlQName(WorkbookNs::odfManifest, "manifest:media-type");
constexpr XmlQName manifestEncryptionData = xmlQName(WorkbookNs::odfManifest, "manifest:encryption-data");

// The manifest entry of a path.
const XmlNode* manifestEntry(const XmlDocument& manifest, std::string_view path) {
  for (const XmlNode* entry : manifest.document().descendants(manifestFileEntry)) {
    if (entry->attribute(manifestFullPath) == path) return entry;
  }
  return nullptr;
}

PasswordProtectedError passwordProtected(std::string_view fileName) {
  return PasswordProtectedError("'" + std::string(fileName) +
                                "' is protected with a password; save it without one and choose it again");
}

}  // namespace

SpreadsheetDecoder::SpreadsheetDecoder(std::unique_ptr<ZipArchive> archive) : _archive(std::move(archive)) {}

SpreadsheetDecoder::~SpreadsheetDecoder() = default;

std::unique_ptr<SpreadsheetDecoder> SpreadsheetDecoder::decodeBytes(std::string bytes,
                                                                    std::string_view fileName) {
  if (std::string_view(bytes).substr(0, compoundFileSignature.size()) == compoundFileSignature) {
    if (hasEncryptionInfoStream(bytes)) throw passwordProtected(fileName);
    throw LegacyWorkbookError("'" + std::string(fileName) +
                              "' is a legacy binary workbook (xls); save it as xlsx and choose it again");
  }
  return _newSpreadsheetDecoder(std::make_unique<ZipArchive>(std::move(bytes)), fileName);
}

const std::map<std::string, std::string>& SpreadsheetDecoder::_spreasheetExtensionMap() {
  static const std::map<std::string, std::string> map{
      {"ods", "application/vnd.oasis.opendocument.spreadsheet"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
  };
  return map;
}

std::unique_ptr<SpreadsheetDecoder> SpreadsheetDecoder::_newSpreadsheetDecoder(
    std::unique_ptr<ZipArchive> archive, std::string_view fileName) {
  const std::string& odsMediaType = _spreasheetExtensionMap().at("ods");
  bool ods = false;
  // A "mimetype" member decides alone: with another media type the package is no workbook we
  // read, even when it also holds "xl/workbook.xml".
  if (archive->contains("mimetype")) {
    const std::string bytes = archive->read("mimetype", maxWholePartSize).value_or("");
    const std::string_view mediaType = decodeUtf8(bytes, "mimetype");
    if (mediaType != odsMediaType) throw UnsupportedError("Spreadsheet format unsupported");
    ods = true;
  } else if (archive->contains(OpcPackage::defaultWorkbookPart)) {
    return std::make_unique<XlsxDecoder>(std::move(archive));
  } else if (std::optional<std::string> workbookPart = OpcPackage::findWorkbookPart(*archive)) {
    return std::make_unique<XlsxDecoder>(std::move(archive), std::move(*workbookPart));
  }
  // An OpenDocument package need not hold "mimetype": its manifest names the media type too.
  const std::optional<XmlDocument> manifest = readManifest(*archive);
  if (!ods && manifest && archive->contains("content.xml")) {
    const XmlNode* root = manifestEntry(*manifest, "/");
    ods = root != nullptr && root->attribute(manifestMediaType) == odsMediaType;
  }
  if (!ods) throw UnsupportedError("Spreadsheet format unsupported");
  if (manifest) {
    const XmlNode* content = manifestEntry(*manifest, "content.xml");
    if (content != nullptr && content->firstDescendant(manifestEncryptionData) != nullptr) {
      throw passwordProtected(fileName);
    }
  }
  return std::make_unique<OdsDecoder>(std::move(archive));
}

void SpreadsheetDecoder::_normalizeTable(SpreadsheetTable& table) {
  const auto rows = static_cast<std::size_t>(std::max<std::int64_t>(table.maxRows, 0));
  const auto columns = static_cast<std::size_t>(std::max<std::int64_t>(table.maxCols, 0));
  CellStore& store = table.store;
  if (store.rows.size() > rows) store.rows.resize(rows);
  // Rows are cut to the width here; shorter ones read as padded with absent values and absent
  // styles (never the default style) without storing anything.
  for (RowSpan& span : store.rows)
    span.length = static_cast<std::uint32_t>(std::min<std::size_t>(span.length, columns));
  store.width = columns;
}

void SpreadsheetDecoder::_normalizeTable(SpreadsheetTable& table, std::string_view sheetName) {
  checkTableSize(sheetName, table.maxRows, table.maxCols);
  _normalizeTable(table);
}

void SpreadsheetDecoder::_countFilledRow(SpreadsheetTable& table, const std::vector<DecodedValue>& values) {
  const auto rowCount = static_cast<std::int64_t>(table.rowCount());
  if (table.maxRows < rowCount && _isNotEmptyRow(values)) {
    table.maxRows = rowCount;
  }
}

void SpreadsheetDecoder::_countFilledRow(SpreadsheetTable& table, std::span<const Cell> values) {
  const auto rowCount = static_cast<std::int64_t>(table.rowCount());
  if (table.maxRows < rowCount && _isNotEmptyRow(values)) {
    table.maxRows = rowCount;
  }
}

void SpreadsheetDecoder::_countFilledColumn(SpreadsheetTable& table, const std::vector<DecodedValue>& values,
                                            const DecodedValue& value) {
  const auto length = static_cast<std::int64_t>(values.size());
  if (!isAbsent(value) && table.maxCols < length) {
    table.maxCols = length;
  }
}

void SpreadsheetDecoder::_countFilledColumn(SpreadsheetTable& table, std::size_t length, Cell value) {
  if (!value.isAbsent() && table.maxCols < static_cast<std::int64_t>(length)) {
    table.maxCols = static_cast<std::int64_t>(length);
  }
}

bool SpreadsheetDecoder::_isEmptyRow(const std::vector<DecodedValue>& row) {
  return std::all_of(row.begin(), row.end(), [](const DecodedValue& value) { return isAbsent(value); });
}

bool SpreadsheetDecoder::_isEmptyRow(std::span<const Cell> row) {
  return std::all_of(row.begin(), row.end(), [](Cell value) { return value.isAbsent(); });
}

std::string SpreadsheetDecoder::_normalizeNewLine(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t found = text.find("\r\n", at);
    if (found == std::string_view::npos) {
      result.append(text.substr(at));
      break;
    }
    result.append(text.substr(at, found - at));
    result.push_back('\n');
    at = found + 2;
  }
  return result;
}

std::pair<std::int64_t, std::int64_t> cellCoordsFromCellId(std::string_view cellId) {
  // Letters are ASCII, and in UTF-8 no byte of a longer sequence is ASCII, so walking the bytes
  // finds the same letters as walking the code points.
  std::string letters;
  for (const char c : cellId) {
    const char32_t letter = _letterOnly(static_cast<unsigned char>(c));
    if (letter != 0) {
      letters.push_back(static_cast<char>(letter));
    }
  }
  std::string storage;
  const std::string_view rowText = rowTextOf(cellId, letters.size(), storage);
  const std::optional<std::int64_t> row = parseDecimal(rowText);
  if (!row) {
    throw FormatError("Invalid row number '" + std::string(rowText) + "' in cell reference '" +
                      std::string(cellId) + "'");
  }
  return {lettersToNumeric(letters), *row};
}

std::int64_t lettersToNumeric(std::string_view letters) {
  std::int64_t result = 0;
  for (const char c : letters) {
    const std::int64_t place = _letterOnly(static_cast<unsigned char>(c)) == 0 ? 0 : (c & 0x1F);
    if (result > (std::numeric_limits<std::int64_t>::max() - place) / 26) {
      throw RangeError("Column letters '" + std::string(letters) + "' are out of range");
    }
    result = result * 26 + place;
  }
  return result;
}

char32_t _letterOnly(char32_t codePoint) {
  if (codePoint >= U'A' && codePoint <= U'Z') {
    return codePoint;
  }
  if (codePoint >= U'a' && codePoint <= U'z') {
    return codePoint - 32;
  }
  return 0;
}

}  // namespace vellor

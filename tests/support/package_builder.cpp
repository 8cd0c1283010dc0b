/*
 * Builds ZIP archives in memory for tests, along with small xlsx and ods part helpers, whole-file
 * reading and writing, and temporary folders. build() walks the members in the order they were
 * added. It writes each member's local header and data to the output and gathers the matching
 * central-directory record on the side, then appends that directory and the end record.
 * XlsxPackage::build numbers sheets from 1 and links each through relationship id "rIdN". There
 * are no ZIP64 fields: sizes and offsets are cast to 32 bits and member counts to 16.
 */
#include "support/package_builder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>

#include "core/extensions/path_extension.h"

namespace vellor::test {

namespace {

// Little-endian, low byte first: 0x0800 is written as the bytes 0x00 then 0x08.
void put16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

std::string deflateRaw(const std::string& content) {
  z_stream stream{};
  // Window bits of -15 make zlib write a raw deflate stream with no zlib header or trailer, which
  // is what ZIP method 8 holds.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // deflateBound gives enough room for the whole stream, so the single Z_FINISH call below can
  // write all of it.
  std::string out(deflateBound(&stream, static_cast<uLong>(content.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  stream.avail_in = static_cast<uInt>(content.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  // Shrinks the buffer to the bytes deflate actually produced.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// With VELLOR_FUZZ_SEEDS naming a folder, every package a test builds is written there too: the
// workbook cases of the tests become seeds of the fuzz targets (fuzz/coverage.sh).
void keepAsFuzzSeed(const std::string& package) {
  // Read once per process; a later change to the variable is not seen.
  static const char* const folder = std::getenv("VELLOR_FUZZ_SEEDS");
  // An unset or empty variable, or a package over 200000 bytes, writes nothing.
  if (folder == nullptr || *folder == '\0' || package.size() > 200'000) return;
  // Named by a hash of the bytes, so building the same package twice overwrites one file.
  const std::string name = std::to_string(std::hash<std::string>{}(package)) + ".zip";
  std::ofstream(std::filesystem::path(folder) / name, std::ios::binary) << package;
}

}  // namespace

PackageBuilder& PackageBuilder::add(std::string name, std::string content, bool deflate) {
  _members.push_back({std::move(name), std::move(content), deflate});
  return *this;
}

// Written by hand rather than through libzip, so that tests can store two members of one name.
std::string PackageBuilder::build() const {
  std::string out;
  std::string directory;
  for (const Member& member : _members) {
    // The CRC covers the uncompressed content, as both headers record it.
    const auto crc = static_cast<std::uint32_t>(crc32(
        0, reinterpret_cast<const Bytef*>(member.content.data()), static_cast<uInt>(member.content.size())));
    const std::string data = member.deflate ? deflateRaw(member.content) : member.content;
    const std::uint32_t method = member.deflate ? 8 : 0;
    // The local header's position, stored in the directory record so readers can find the member.
    const auto offset = static_cast<std::uint32_t>(out.size());
    const auto nameSize = static_cast<std::uint32_t>(member.name.size());

    // Local file header: version needed, flags, method, time, date, CRC, compressed and
    // uncompressed sizes, name length, and a zero extra-field length.
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, 0x0800);  // names in UTF-8
    put16(out, method);
    put16(out, 0);
    put16(out, 0x21);
    put32(out, crc);
    put32(out, static_cast<std::uint32_t>(data.size()));
    put32(out, static_cast<std::uint32_t>(member.content.size()));
    put16(out, nameSize);
    put16(out, 0);
    out += member.name;
    out += data;

    // Central directory record: it repeats the local header's fields and adds version made by,
    // comment length, disk, internal and external attributes, and the local offset.
    put32(directory, 0x02014b50);
    put16(directory, 20);
    put16(directory, 20);
    put16(directory, 0x0800);
    put16(directory, method);
    put16(directory, 0);
    put16(directory, 0x21);
    put32(directory, crc);
    put32(directory, static_cast<std::uint32_t>(data.size()));
    put32(directory, static_cast<std::uint32_t>(member.content.size()));
    put16(directory, nameSize);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, 0);
    put32(directory, 0);
    put32(directory, offset);
    directory += member.name;
  }
  // The directory starts right after the last member's data. Names are never compared, so
  // duplicate names are listed twice.
  const auto directoryOffset = static_cast<std::uint32_t>(out.size());
  out += directory;
  // End of central directory record: disk numbers 0, the entry count on this disk and in total,
  // the directory size and offset, and a zero comment length.
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, static_cast<std::uint32_t>(_members.size()));
  put16(out, static_cast<std::uint32_t>(_members.size()));
  put32(out, static_cast<std::uint32_t>(directory.size()));
  put32(out, directoryOffset);
  put16(out, 0);
  // Runs on every build, so packages from odsPackage and XlsxPackage become seeds too.
  keepAsFuzzSeed(out);
  return out;
}

std::string odsPackage(const std::string& content) {
  // "mimetype" is added first and stored because add defaults to no deflate.
  return PackageBuilder().add("mimetype", odsMediaType).add("content.xml", content, true).build();
}

std::string worksheet(const std::string& sheetData) {
  return std::string("<worksheet xmlns=\"") + mainNamespace + "\"><sheetData>" + sheetData +
         "</sheetData></worksheet>";
}

std::string relationship(const std::string& id, const std::string& kind, const std::string& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"" + relationshipsNamespace + "/" + kind + "\" Target=\"" +
         target + "\"/>";
}

std::string relationships(const std::string& content) {
  return std::string("<Relationships xmlns=\"") + packageRelationshipsNamespace + "\">" + content +
         "</Relationships>";
}

std::string styleSheet(const std::string& content) {
  return std::string("<styleSheet xmlns=\"") + mainNamespace + "\">" + content + "</styleSheet>";
}

std::string sharedStrings(const std::string& items) {
  return std::string("<sst xmlns=\"") + mainNamespace + "\">" + items + "</sst>";
}

std::string xlsxPackage(const std::string& workbook, const std::string& relations,
                        const std::vector<std::pair<std::string, std::string>>& parts) {
  PackageBuilder package;
  package.add("xl/workbook.xml", workbook);
  package.add("xl/_rels/workbook.xml.rels", relationships(relations));
  // The given parts follow the workbook and its relationships, in order, all stored.
  for (const auto& [name, content] : parts) package.add(name, content);
  return package.build();
}

std::string XlsxPackage::build() const {
  PackageBuilder package;
  std::string workbook = std::string("<workbook xmlns=\"") + mainNamespace + "\" xmlns:r=\"" +
                         relationshipsNamespace + "\"><sheets>";
  std::string relations;
  // Sheet i gets sheetId i+1 and relationship "rId" i+1, with a target relative to "xl/". For two
  // sheets that means sheet1.xml and sheet2.xml.
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    workbook += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    relations += relationship("rId" + n, "worksheet", "worksheets/sheet" + n + ".xml");
    package.add("xl/worksheets/sheet" + n + ".xml", sheets[i].second, deflate);
  }
  if (styles) {
    relations += relationship("rIdStyles", "styles", "styles.xml");
    package.add("xl/styles.xml", *styles, deflate);
  }
  if (sharedStrings) {
    relations += relationship("rIdStrings", "sharedStrings", "sharedStrings.xml");
    package.add("xl/sharedStrings.xml", *sharedStrings, deflate);
  }
  package.add("xl/workbook.xml", workbook + "</sheets></workbook>", deflate);
  package.add("xl/_rels/workbook.xml.rels", relationships(relations), deflate);
  return package.build();
}

std::string readFile(const std::string& path) {
  std::ifstream in(PathExtension::fromUtf8(path), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  // Reads the stream to its end as raw bytes.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(PathExtension::fromUtf8(path), std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << content;
}

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  // This overload throws std::filesystem::filesystem_error when the folder cannot be listed.
  for (const auto& entry : std::filesystem::directory_iterator(PathExtension::fromUtf8(folder))) {
    names.push_back(PathExtension::toUtf8(entry.path().filename()));
  }
  // Sorted because directory_iterator gives no defined order.
  std::sort(names.begin(), names.end());
  return names;
}

TempDir::TempDir() {
#ifdef _WIN32
  // Windows has no mkdtemp: a random name, taken only when the folder did not exist yet.
  std::random_device random;
  // Up to 100 tries. create_directory returns false for a folder that already exists, so an
  // existing folder is never taken.
  for (int attempt = 0; attempt < 100 && _path.empty(); ++attempt) {
    const std::filesystem::path candidate =
        std::filesystem::temp_directory_path() / ("vellor-test-" + std::to_string(random()));
    if (std::filesystem::create_directory(candidate)) _path = PathExtension::toUtf8(candidate);
  }
  if (_path.empty()) throw std::runtime_error("no free temporary folder");
#else
  std::string pattern = (std::filesystem::temp_directory_path() / "vellor-test-XXXXXX").string();
  // mkdtemp replaces "XXXXXX" inside the string in place and creates the folder.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  _path = pattern;
#endif
}

TempDir::~TempDir() {
  // The error_code overload keeps the destructor from throwing; a folder left behind is ignored.
  std::error_code ignored;
  std::filesystem::remove_all(PathExtension::fromUtf8(_path), ignored);
}

}  // namespace vellor::test

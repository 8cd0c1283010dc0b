#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellor::test {

// Builds a ZIP package in memory from named members, for workbook cases written inline in tests.
class PackageBuilder {
 public:
  // Adds a member; deflated members are compressed, the others stored.
  PackageBuilder& add(std::string name, std::string content, bool deflate = false);
  // The bytes of the ZIP archive.
  [[nodiscard]] std::string build() const;

 private:
  struct Member {
    std::string name;
    std::string content;
    bool deflate;
  };
  std::vector<Member> _members;
};

// ---- ods

inline constexpr const char* odsMediaType = "application/vnd.oasis.opendocument.spreadsheet";

// An ods package as LibreOffice writes it: "mimetype" first and stored, "content.xml" deflated.
std::string odsPackage(const std::string& content);

// ---- xlsx

inline constexpr const char* mainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* relationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* packageRelationshipsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";

// A worksheet part around the given content of "sheetData".
std::string worksheet(const std::string& sheetData);
// One "Relationship" of the given kind ("worksheet", "styles", "sharedStrings").
std::string relationship(const std::string& id, const std::string& kind, const std::string& target);
// A relationships part holding the given "Relationship" elements.
std::string relationships(const std::string& content);
// A styles part holding the given elements inside "styleSheet".
std::string styleSheet(const std::string& content);
// A shared-strings part holding the given "si" elements.
std::string sharedStrings(const std::string& items);

// A package around a hand-written workbook part, the content of its relationships part, and
// further parts, all stored.
std::string xlsxPackage(const std::string& workbook, const std::string& relations,
                        const std::vector<std::pair<std::string, std::string>>& parts = {});

// A workbook package: the sheets (name and whole worksheet part) in order, with optional styles
// and shared-strings parts; stored, or deflated as spreadsheet programs write them.
struct XlsxPackage {
  std::vector<std::pair<std::string, std::string>> sheets;
  std::optional<std::string> styles;
  std::optional<std::string> sharedStrings;
  bool deflate = false;

  [[nodiscard]] std::string build() const;
};

// The bytes of a whole file; fails the test's assertion helpers by throwing std::runtime_error.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

// The names of the entries directly in `folder`, sorted, so tests can compare a whole folder at once.
std::vector<std::string> filesIn(const std::string& folder);

// A fresh temporary folder, removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return _path; }
  // path() + "/" + name
  std::string file(const std::string& name) const { return _path + "/" + name; }

 private:
  std::string _path;
};

}  // namespace vellor::test

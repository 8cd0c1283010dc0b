#pragma once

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

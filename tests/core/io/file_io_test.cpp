// Whole-file reads and the one-step file replacement.
#include "core/io/file_io.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/errors.h"
#include "core/io/file_calls.h"
#include "core/io/native_path.h"
#include "core/text/wide_text.h"
#include "support/held_file.h"
#include "support/package_builder.h"
#include "support/unprivileged_child.h"

namespace vellor {
namespace {

using test::filesIn;
using test::readFile;
using test::TempDir;
using test::writeFile;
using ::testing::ElementsAre;
using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// Each content is read through both readers: readFileBytes returns a string, readSharedFileBytes
// returns the bytes together with an owner.
TEST(FileIo, readFileBytesGivesEveryByteOfTheFile) {
  struct Case {
    const char* rule;
    std::string content;
  };
  const Case cases[] = {
      {"empty file", ""},
      {"null bytes and line ends kept as they are", std::string("a\0b\r\nc\rd\n", 9)},
      {"longer than one read", std::string(300000, 'x') + "end"},
      {"several megabytes", std::string(3 << 20, 'y') + "end"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    writeFile(dir.file("data.bin"), c.content);
    EXPECT_EQ(readFileBytes(dir.file("data.bin")), c.content);
    SharedFileBytes shared = readSharedFileBytes(dir.file("data.bin"));
    EXPECT_EQ(shared.bytes, c.content);
    // The bytes stay with their owner, whatever becomes of the file.
    std::filesystem::remove(dir.file("data.bin"));
    EXPECT_EQ(shared.bytes, c.content);
    // Moving the owner out checks only that it is set; nothing depends on what it points to.
    const std::shared_ptr<const void> owner = std::move(shared.owner);
    EXPECT_NE(owner, nullptr);
  }
}

// Both readers are tried on a missing file and on a folder; the message gives the quoted path, the
// system's text for the error and its number, and osError returns that number, e.g. ENOENT.
TEST(FileIo, readFileBytesNamesTheFileAndTheSystemError) {
  TempDir dir;
  const std::string missing = dir.file("missing.csv");
  const std::string folder = dir.file("folder.csv");
  std::filesystem::create_directory(folder);
  struct Case {
    const char* rule;
    std::string file;
    int error;
  };
  const Case cases[] = {{"missing file", missing, ENOENT}, {"folder", folder, EISDIR}};
  for (const Case& c : cases) {
    for (const bool shared : {false, true}) {
      SCOPED_TRACE(std::string(c.rule) + (shared ? ", shared" : ""));
      try {
        if (shared) {
          (void)readSharedFileBytes(c.file);
        } else {
          (void)readFileBytes(c.file);
        }
        // Reached only when nothing was thrown; ADD_FAILURE marks the case failed and the loops go
        // on.
        ADD_FAILURE() << "no error";
      } catch (const FileSystemError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot open file, path = '" + c.file +
                                                 "' (OS Error: " + std::generic_category().message(c.error) +
                                                 ", errno = " + std::to_string(c.error) + ")");
        EXPECT_EQ(error.osError(), c.error);
      }
    }
  }
}

// The pieces are written in order and an empty piece adds nothing; none of the longer earlier text
// is left after the new end. A producer that writes nothing leaves an empty file, and the listing
// shows no second file beside the target.
TEST(FileIo, replaceFileWritesThePiecesInOrderOverTheEarlierFile) {
  TempDir dir;
  const std::string target = dir.file("briefing_a.txt");
  writeFile(target, "earlier text that is longer than the new one\n");
  replaceFile(target, [](const WritePiece& write) {
    write("one\t");
    write("");
    write("two\n");
  });
  EXPECT_EQ(readFile(target), "one\ttwo\n");
  replaceFile(target, [](const WritePiece&) {});
  EXPECT_EQ(readFile(target), "");
  EXPECT_THAT(filesIn(dir.path()), ElementsAre("briefing_a.txt"));
}

// The producer throws after writing part of its text: the exception reaches the caller unchanged,
// the target keeps its earlier content and no other file is left in the folder.
TEST(FileIo, replaceFileLeavesTheEarlierFileWholeWhenProducingFails) {
  TempDir dir;
  const std::string target = dir.file("briefing_a.txt");
  writeFile(target, "earlier\n");
  EXPECT_THAT(
      [&] {
        replaceFile(target, [](const WritePiece& write) {
          write("half of the new text");
          throw std::runtime_error("stopped");
        });
      },
      ThrowsMessage<std::runtime_error>(StrEq("stopped")));
  EXPECT_EQ(readFile(target), "earlier\n");
  EXPECT_THAT(filesIn(dir.path()), ElementsAre("briefing_a.txt"));
}

// A folder at the target path gives a message ending in "it is a folder"; for a missing parent
// folder only the start is compared, since the rest is the system's own text.
TEST(FileIo, replaceFileThatCannotWriteNamesTheTargetAndLeavesNothing) {
  TempDir dir;
  const std::string folderTarget = dir.file("briefing_a.txt");
  std::filesystem::create_directory(folderTarget);
  EXPECT_THAT([&] { replaceFile(folderTarget, [](const WritePiece& write) { write("text"); }); },
              ThrowsMessage<FileSystemError>(StrEq("Cannot write '" + folderTarget + "': it is a folder")));
  EXPECT_THAT(filesIn(dir.path()), ElementsAre("briefing_a.txt"));

  const std::string inMissingFolder = dir.file("gone/briefing_a.txt");
  EXPECT_THAT([&] { replaceFile(inMissingFolder, [](const WritePiece& write) { write("text"); }); },
              ThrowsMessage<FileSystemError>(StartsWith("Cannot write '" + inMissingFolder + "': ")));
  EXPECT_THAT(filesIn(dir.path()), ElementsAre("briefing_a.txt"));
}

// osError gives EISDIR when the target is a folder and ENOENT when its parent folder is missing.
TEST(FileIo, replaceFileFailureCarriesTheSystemsErrorNumber) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("briefing_a.txt"));
  struct Case {
    const char* rule;
    std::string target;
    int error;
  };
  const Case cases[] = {
      {"the target is a folder", dir.file("briefing_a.txt"), EISDIR},
      {"the folder is gone", dir.file("gone/briefing_a.txt"), ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    try {
      replaceFile(c.target, [](const WritePiece& write) { write("text"); });
      ADD_FAILURE() << "no error";
    } catch (const FileSystemError& error) {
      EXPECT_EQ(error.osError(), c.error);
    }
  }
}

// The names in a folder. On Windows the system lists them: the C library's listing that
// std::filesystem uses there lists another folder when the path is long.
std::vector<std::string> namesIn(const std::string& folder) {
#ifdef _WIN32
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  // The folder's native form with "\*" added lists all of its entries.
  const HANDLE search = FindFirstFileW((NativePath::of(folder).native() + L"\\*").c_str(), &found);
  // A search that cannot start gives an empty list, not an error.
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring_view name = found.cFileName;
    // The search also returns "." and ".."; they are skipped, and the names are converted to UTF-8
    // and sorted so the result compares like filesIn's.
    if (name != L"." && name != L"..") names.push_back(WideText::toUtf8(name));
  } while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
#else
  return filesIn(folder);
#endif
}

// A chain of nested folders, removed again one by one, deepest first, with the files in the
// deepest: std::filesystem's removal of a whole tree lists each folder on Windows through the C
// library, which lists another folder when the path is long.
class FolderChain {
 public:
  // Appends 60-letter folder names one at a time until the path is longer than longerThan,
  // creating and recording each; e.g. a root of 40 characters with longerThan 300 takes five
  // levels, 40 + 5 × 61 = 345 characters.
  FolderChain(std::string root, std::size_t longerThan) {
    std::string folder = std::move(root);
    while (folder.size() <= longerThan) {
      folder += "/" + std::string(60, 'l');
      std::filesystem::create_directory(NativePath::of(folder));
      _folders.push_back(folder);
    }
  }
  // Files in the deepest folder go first, then the folders from last created to first, so each is
  // empty when removed; the results of the removals are ignored.
  ~FolderChain() {
    for (const std::string& name : namesIn(deepest()))
      (void)FileCalls::remove(NativePath::of(deepest() + "/" + name));
    for (auto folder = _folders.rbegin(); folder != _folders.rend(); ++folder) {
#ifdef _WIN32
      RemoveDirectoryW(NativePath::of(*folder).c_str());
#else
      std::filesystem::remove(*folder);
#endif
    }
  }
  FolderChain(const FolderChain&) = delete;
  FolderChain& operator=(const FolderChain&) = delete;

  [[nodiscard]] const std::string& deepest() const { return _folders.back(); }

 private:
  std::vector<std::string> _folders;
};

TEST(FileIo, pathsOfMoreThan300CharactersAreReadAndReplaced) {
  TempDir dir;
  // Each level adds 61 characters, so the deepest folder's path is longer than 300 but shorter
  // than 362.
  const FolderChain chain(dir.path(), 300);
  const std::string target = chain.deepest() + "/briefing_a.txt";
  // The second call replaces a file that already exists at the long path; both readers then read
  // it, and only the target remains.
  replaceFile(target, [](const WritePiece& write) { write("earlier\n"); });
  replaceFile(target, [](const WritePiece& write) { write("one\ttwo\n"); });
  EXPECT_EQ(readFileBytes(target), "one\ttwo\n");
  EXPECT_EQ(readSharedFileBytes(target).bytes, "one\ttwo\n");
  EXPECT_THAT(namesIn(chain.deepest()), ElementsAre("briefing_a.txt"));
}

#ifndef _WIN32
// A folder that may be written in but not read cannot be opened to be synced after the rename:
// it takes its file all the same. Folder permissions bind every user but root.
TEST(FileIo, replaceFileWritesIntoAFolderThatCannotBeRead) {
  namespace fs = std::filesystem;
  TempDir dir;
  // The temporary folder is opened to every user so the unprivileged child can reach the folder
  // inside it.
  fs::permissions(dir.path(), fs::perms::all);
  const std::string folder = dir.file("inleveren");
  fs::create_directory(folder);
  writeFile(folder + "/briefing_a.txt", "earlier\n");
  fs::permissions(folder + "/briefing_a.txt", fs::perms::all);
  // Write and execute for everyone but no read: names can be added to and looked up in the folder,
  // but it cannot be listed.
  fs::permissions(folder, fs::perms::owner_write | fs::perms::owner_exec | fs::perms::group_write |
                              fs::perms::group_exec | fs::perms::others_write | fs::perms::others_exec);
  // The replacement runs in a child as a user without privileges; the test expects status 0, the
  // child having returned true.
  const int status = test::inUnprivilegedChild([&] {
    try {
      replaceFile(folder + "/briefing_a.txt", [](const WritePiece& write) { write("new\n"); });
      return true;
    } catch (const FileSystemError&) {
      return false;
    }
  });
  // Read permission is restored before any check or skip, so the test can read and list the folder
  // again.
  fs::permissions(folder, fs::perms::owner_all);
  // Statuses 3 and -1 are taken to mean no unprivileged user was available, and the test is
  // skipped.
  if (status == 3 || status == -1) GTEST_SKIP() << "no unprivileged user to run the check as";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readFile(folder + "/briefing_a.txt"), "new\n");
  EXPECT_THAT(filesIn(folder), ElementsAre("briefing_a.txt"));
}
#endif

#ifdef _WIN32

using test::HeldFile;

// Windows will not replace a file that another program holds open without sharing its deletion:
// the failure says so, and the earlier file stays as it was.
TEST(FileIo, replaceFileOverAFileHeldOpenByAnotherProgramSaysSoAndKeepsIt) {
  struct Case {
    const char* rule;
    HeldFile::Sharing sharing;
  };
  // Two ways of holding the file open, neither of which shares its deletion.
  const Case cases[] = {{"shared for reading, as Excel holds it", HeldFile::sharedForReading},
                        {"shared with nobody", HeldFile::sharedWithNobody}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    TempDir dir;
    const std::string target = dir.file("briefing_a.txt");
    writeFile(target, "earlier\n");
    {
      const HeldFile other(target, c.sharing);
      ASSERT_TRUE(other.held());
      try {
        replaceFile(target, [](const WritePiece& write) { write("new\n"); });
        ADD_FAILURE() << "no error";
      } catch (const FileInUseError& error) {
        // The failure is a FileInUseError whose message ends in "Permission denied" and whose
        // osError is EACCES.
        EXPECT_EQ(std::string(error.what()), "Cannot write '" + target + "': Permission denied");
        EXPECT_EQ(error.osError(), EACCES);
      }
    }
    // The holder is closed at the end of the block; the earlier file is intact and a new
    // replacement then succeeds.
    EXPECT_EQ(readFile(target), "earlier\n");
    EXPECT_THAT(filesIn(dir.path()), ElementsAre("briefing_a.txt"));
    replaceFile(target, [](const WritePiece& write) { write("new\n"); });
    EXPECT_EQ(readFile(target), "new\n");
  }
}

// A file another program keeps open can still be read when that program lets others read it.
TEST(FileIo, readFileBytesReadsAFileThatIsSharedForReading) {
  TempDir dir;
  const std::string file = dir.file("week.csv");
  writeFile(file, "a,b\n");
  {
    const HeldFile excel(file, HeldFile::sharedForReading);
    ASSERT_TRUE(excel.held());
    EXPECT_EQ(readFileBytes(file), "a,b\n");
    EXPECT_EQ(readSharedFileBytes(file).bytes, "a,b\n");
  }
  // A holder that shares with nobody makes the read fail with EACCES.
  const HeldFile other(file, HeldFile::sharedWithNobody);
  ASSERT_TRUE(other.held());
  try {
    (void)readFileBytes(file);
    ADD_FAILURE() << "no error";
  } catch (const FileSystemError& error) {
    EXPECT_EQ(error.osError(), EACCES);
  }
}

#endif

}  // namespace
}  // namespace vellor

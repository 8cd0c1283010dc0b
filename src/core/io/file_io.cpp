// Whole-file reads and the temporary-file-and-rename writer, synced to the disk.
#include "core/io/file_io.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <system_error>

#include "core/errors.h"
#include "core/extensions/path_extension.h"
#include "core/io/file_calls.h"
#include "core/io/native_path.h"
#include "core/memory/fault_injection.h"
#include "core/memory/large_pages.h"

namespace vellor {

namespace {

// Files from this size on are read with large memory pages; small runs keep their quick start.
constexpr std::uintmax_t largePagesFromFileBytes = std::uintmax_t{4} << 20;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string systemMessage(int error) { return std::generic_category().message(error); }

// True when a fault-injection build makes this file call fail; errno then says what a failing
// disk would.
bool failedOnPurpose() {
  if (!faults::shouldFail(faults::Kind::fileCall)) return false;
  errno = EIO;
  return true;
}

[[noreturn]] void throwFileError(std::string_view action, const std::string& file, int error) {
  throw FileSystemError(std::string(action) + ", path = '" + file + "' (OS Error: " + systemMessage(error) +
                            ", errno = " + std::to_string(error) + ")",
                        error);
}

[[noreturn]] void throwWriteError(const std::string& target, int error) {
  throw FileSystemError("Cannot write '" + target + "': " + systemMessage(error), error);
}

std::unique_ptr<std::FILE, FileCloser> openFile(const std::string& file, const std::filesystem::path& path) {
  if (FileCalls::status(path).kind == FileCalls::Kind::folder)
    throwFileError("Cannot open file", file, EISDIR);
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> stream(failedOnPurpose() ? nullptr
                                                                  : PathExtension::openForReading(path));
  if (!stream) throwFileError("Cannot open file", file, errno != 0 ? errno : EIO);
  return stream;
}

std::string readStream(std::FILE* stream, const std::string& file) {
  std::string bytes;
  const std::optional<std::uintmax_t> expected = FileCalls::size(stream);
  // A file this size grows into a table of millions of small blocks: large pages from here on.
  if (expected && *expected >= largePagesFromFileBytes) useLargeMemoryPages();
  // The size is only a hint: the file is read to its end, however long it turns out to be.
  std::size_t capacity = expected ? static_cast<std::size_t>(*expected) + 1 : std::size_t{1} << 16;
  std::size_t filled = 0;
  for (;;) {
    bytes.resize(capacity);
    if (failedOnPurpose()) throwFileError("Cannot read file", file, errno);
    const std::size_t got = std::fread(bytes.data() + filled, 1, capacity - filled, stream);
    filled += got;
    if (filled < capacity) {
      if (std::ferror(stream)) throwFileError("Cannot read file", file, errno != 0 ? errno : EIO);
      break;
    }
    capacity *= 2;
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace

std::string readFileBytes(const std::string& file) {
  const std::unique_ptr<std::FILE, FileCloser> stream = openFile(file, NativePath::of(file));
  return readStream(stream.get(), file);
}

SharedFileBytes readSharedFileBytes(const std::string& file) {
  const std::unique_ptr<std::FILE, FileCloser> stream = openFile(file, NativePath::of(file));
  auto bytes = std::make_shared<const std::string>(readStream(stream.get(), file));
  const std::string_view view = *bytes;
  return SharedFileBytes{std::move(bytes), view};
}

void replaceFile(const std::string& target, const std::function<void(const WritePiece&)>& produce) {
  const std::filesystem::path plainTarget = PathExtension::fromUtf8(target);
  const std::filesystem::path targetPath = NativePath::ofPath(plainTarget);
  std::random_device random;
  std::filesystem::path temporary;
  std::unique_ptr<std::FILE, FileCloser> file;
  for (int attempt = 0; attempt < 16 && !file; ++attempt) {
    const std::filesystem::path folder = plainTarget.parent_path();
    std::filesystem::path tempName(".");
    tempName += plainTarget.filename();
    tempName += "." + std::to_string(random()) + ".tmp";
    // Made ready on its own: the temporary name is longer than the target's.
    temporary = NativePath::ofPath(folder.empty() ? tempName : folder / tempName);
    errno = 0;
    file.reset(failedOnPurpose() ? nullptr : PathExtension::createNew(temporary));
    const int error = errno;
    if (!file && error != EEXIST) throwWriteError(target, error);
  }
  if (!file) throw FileSystemError("Cannot write '" + target + "': no free temporary name", EEXIST);

  const auto discard = [&] {
    file.reset();
    if (!failedOnPurpose()) (void)FileCalls::remove(temporary);
  };
  bool renamed = false;
  try {
    produce([&](std::string_view text) {
      if (failedOnPurpose() || std::fwrite(text.data(), 1, text.size(), file.get()) != text.size()) {
        throwWriteError(target, errno);
      }
    });
    if (failedOnPurpose() || std::fflush(file.get()) != 0) throwWriteError(target, errno);
    // On the disk before it takes the target's name: a power cut after the rename must not leave an
    // empty or short briefing under it.
    if (const int error = FileCalls::syncToDisk(file.get()); error != 0) throwWriteError(target, error);
    const bool closeFails = failedOnPurpose();
    if (std::fclose(file.release()) != 0 || closeFails) throwWriteError(target, closeFails ? EIO : errno);
    if (FileCalls::status(targetPath).kind == FileCalls::Kind::folder) {
      throw FileSystemError("Cannot write '" + target + "': it is a folder", EISDIR);
    }
    if (const int error = FileCalls::replace(temporary, targetPath, renamed); error != 0) {
      if (!renamed && FileCalls::isHeldOpen(targetPath)) {
        throw FileInUseError("Cannot write '" + target + "': " + systemMessage(error), error);
      }
      throwWriteError(target, error);
    }
  } catch (...) {
    // Nothing half-written stays behind, whatever ends the writing. After the rename the new file
    // stands whole under the target's name, but may not survive a power cut: a failure all the same.
    if (!renamed) discard();
    throw;
  }
}

}  // namespace vellor

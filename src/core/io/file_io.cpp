// Whole-file reads and the temporary-file-and-rename writer.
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
#include "core/memory/large_pages.h"

#ifndef _WIN32
#include <sys/mman.h>
#include <sys/stat.h>
#endif

namespace vellor {

namespace {

// Files from this size on are read with large memory pages; small runs keep their quick start.
constexpr std::uintmax_t largePagesFromFileBytes = std::uintmax_t{4} << 20;
// Files from this size on are mapped rather than read, where they are shared: mapping costs more
// than reading a small file, and saves clearing and copying every page of a large one.
constexpr std::uintmax_t mapFromFileBytes = std::uintmax_t{1} << 20;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string systemMessage(int error) { return std::generic_category().message(error); }

[[noreturn]] void throwFileError(std::string_view action, const std::string& file, int error) {
  throw FileSystemError(std::string(action) + ", path = '" + file + "' (OS Error: " + systemMessage(error) +
                            ", errno = " + std::to_string(error) + ")",
                        error);
}

std::unique_ptr<std::FILE, FileCloser> openFile(const std::string& file, const std::filesystem::path& path) {
  std::error_code status;
  if (std::filesystem::is_directory(path, status)) {
    throwFileError("Cannot open file", file, EISDIR);
  }
  errno = 0;
  std::unique_ptr<std::FILE, FileCloser> stream(PathExtension::openForReading(path));
  if (!stream) throwFileError("Cannot open file", file, errno != 0 ? errno : EIO);
  return stream;
}

std::string readStream(std::FILE* stream, const std::string& file, const std::filesystem::path& path) {
  std::string bytes;
  std::error_code sizeStatus;
  const std::uintmax_t expected = std::filesystem::file_size(path, sizeStatus);
  // A file this size grows into a table of millions of small blocks: large pages from here on.
  if (!sizeStatus && expected >= largePagesFromFileBytes) useLargeMemoryPages();
  // The size is only a hint: the file is read to its end, however long it turns out to be.
  std::size_t capacity = sizeStatus ? std::size_t{1} << 16 : static_cast<std::size_t>(expected) + 1;
  std::size_t filled = 0;
  for (;;) {
    bytes.resize(capacity);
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

#ifndef _WIN32
// The file mapped read-only and read in, or nothing when it is not a regular file of at least
// mapFromFileBytes or the system refuses. Every page is read in before the mapping is used, and a
// page that cannot be read makes it refused, so reading the mapping later meets no read error.
std::optional<SharedFileBytes> mapFile(std::FILE* stream) {
  const int descriptor = fileno(stream);
  struct stat status {};
  if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size < static_cast<off_t>(mapFromFileBytes)) {
    return std::nullopt;
  }
  const auto size = static_cast<std::size_t>(status.st_size);
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
  if (mapped == MAP_FAILED) return std::nullopt;
#ifdef MADV_POPULATE_READ
  if (madvise(mapped, size, MADV_POPULATE_READ) != 0) {
#else
  {
#endif
    munmap(mapped, size);
    return std::nullopt;
  }
  std::shared_ptr<const void> owner(mapped, [size](const void* at) { munmap(const_cast<void*>(at), size); });
  return SharedFileBytes{std::move(owner), std::string_view(static_cast<const char*>(mapped), size)};
}
#endif

}  // namespace

std::string readFileBytes(const std::string& file) {
  const std::filesystem::path path = PathExtension::fromUtf8(file);
  const std::unique_ptr<std::FILE, FileCloser> stream = openFile(file, path);
  return readStream(stream.get(), file, path);
}

SharedFileBytes readSharedFileBytes(const std::string& file) {
  const std::filesystem::path path = PathExtension::fromUtf8(file);
  const std::unique_ptr<std::FILE, FileCloser> stream = openFile(file, path);
#ifndef _WIN32
  if (std::optional<SharedFileBytes> mapped = mapFile(stream.get())) {
    // The file's tables get large pages as they would if the file were read.
    if (mapped->bytes.size() >= largePagesFromFileBytes) useLargeMemoryPages();
    return std::move(*mapped);
  }
#endif
  auto bytes = std::make_shared<const std::string>(readStream(stream.get(), file, path));
  const std::string_view view = *bytes;
  return SharedFileBytes{std::move(bytes), view};
}

void replaceFile(const std::string& target, const std::function<void(const WritePiece&)>& produce) {
  const std::filesystem::path targetPath = PathExtension::fromUtf8(target);
  std::random_device random;
  std::filesystem::path temporary;
  std::unique_ptr<std::FILE, FileCloser> file;
  for (int attempt = 0; attempt < 16 && !file; ++attempt) {
    const std::filesystem::path folder = targetPath.parent_path();
    std::filesystem::path tempName(".");
    tempName += targetPath.filename();
    tempName += "." + std::to_string(random()) + ".tmp";
    temporary = folder.empty() ? tempName : folder / tempName;
    errno = 0;
    file.reset(PathExtension::createNew(temporary));
    if (!file && errno != EEXIST) {
      throw FileSystemError("Cannot write '" + target + "': " + systemMessage(errno));
    }
  }
  if (!file) throw FileSystemError("Cannot write '" + target + "': no free temporary name");

  // Nothing half-written stays behind, whatever ends the writing.
  const auto discard = [&] {
    file.reset();
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
  };
  const auto fail = [&](const std::string& reason) {
    discard();
    throw FileSystemError("Cannot write '" + target + "': " + reason);
  };
  try {
    produce([&](std::string_view text) {
      if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size()) fail(systemMessage(errno));
    });
  } catch (...) {
    discard();
    throw;
  }
  if (std::fflush(file.get()) != 0) fail(systemMessage(errno));
  if (std::fclose(file.release()) != 0) fail(systemMessage(errno));
  std::error_code error;
  if (std::filesystem::is_directory(targetPath, error)) fail("it is a folder");
  std::filesystem::rename(temporary, targetPath, error);
  if (error) fail(error.message());
}

}  // namespace vellor

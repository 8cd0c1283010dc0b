// The file system's calls of a run, for Linux and for Windows.
#include "core/io/file_calls.h"

#include <cerrno>

#include "core/memory/fault_injection.h"

#ifdef _WIN32
// clang-format off
#include <windows.h>  // first: the other Windows headers build on it
// clang-format on
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vellor {

namespace {

// True when a fault-injection build makes this file call fail.
bool failedOnPurpose() { return faults::shouldFail(faults::Kind::fileCall); }

#ifdef _WIN32
// The error number Windows' C library gives for a system error, for the errors a write meets;
// any other is an input/output error.
int errorNumberOf(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_CURRENT_DIRECTORY:
      return EACCES;
    default:
      // A write-protected medium, a sharing or lock violation and their kin.
      return error >= ERROR_WRITE_PROTECT && error <= ERROR_SHARING_BUFFER_EXCEEDED ? EACCES : EIO;
  }
}

int lastError() { return errorNumberOf(GetLastError()); }

HANDLE handleOf(std::FILE* file) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))); }
#endif

}  // namespace

FileCalls::Status FileCalls::status(const std::filesystem::path& path) {
#ifdef _WIN32
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return {};
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {Kind::folder, 0};
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) return {Kind::other, 0};
  return {Kind::file, (std::uintmax_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow};
#else
  struct stat data {};
  if (::stat(path.c_str(), &data) != 0) return {};
  if (S_ISDIR(data.st_mode)) return {Kind::folder, 0};
  if (!S_ISREG(data.st_mode)) return {Kind::other, 0};
  return {Kind::file, static_cast<std::uintmax_t>(data.st_size)};
#endif
}

std::optional<std::uintmax_t> FileCalls::size(std::FILE* file) {
#ifdef _WIN32
  LARGE_INTEGER size{};
  if (GetFileType(handleOf(file)) != FILE_TYPE_DISK || !GetFileSizeEx(handleOf(file), &size)) return {};
  return static_cast<std::uintmax_t>(size.QuadPart);
#else
  struct stat data {};
  if (::fstat(fileno(file), &data) != 0 || !S_ISREG(data.st_mode)) return {};
  return static_cast<std::uintmax_t>(data.st_size);
#endif
}

int FileCalls::remove(const std::filesystem::path& path) {
#ifdef _WIN32
  return DeleteFileW(path.c_str()) ? 0 : lastError();
#else
  return ::unlink(path.c_str()) == 0 ? 0 : errno;
#endif
}

int FileCalls::syncToDisk(std::FILE* file) {
  if (failedOnPurpose()) return EIO;
#ifdef _WIN32
  return FlushFileBuffers(handleOf(file)) ? 0 : lastError();
#else
  // The data and the size, without the times: enough to read the file back after a power cut.
  return ::fdatasync(fileno(file)) == 0 ? 0 : errno;
#endif
}

int FileCalls::replace(const std::filesystem::path& from, const std::filesystem::path& to, bool& renamed) {
  renamed = false;
#ifdef _WIN32
  if (failedOnPurpose()) return EIO;
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return lastError();
  }
  renamed = true;
  return 0;
#else
  // The folder is opened first: when it cannot be, nothing has changed yet. A folder that may be
  // written in but not read (-wx) cannot be opened to be synced; it takes its file as before.
  const std::filesystem::path folder = to.has_parent_path() ? to.parent_path() : std::filesystem::path(".");
  const int folderHandle =
      failedOnPurpose() ? (errno = EIO, -1) : ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderHandle < 0 && errno != EACCES) return errno;
  int error = 0;
  if (failedOnPurpose()) {
    error = EIO;
  } else if (::rename(from.c_str(), to.c_str()) != 0) {
    error = errno;
  }
  if (error == 0) {
    renamed = true;
    if (failedOnPurpose()) {
      error = EIO;
    } else if (folderHandle >= 0 && ::fsync(folderHandle) != 0) {
      // Some file systems cannot sync a folder and say so with EINVAL or EOPNOTSUPP: the rename
      // stands, and there is no more the run could do for it there.
      error = errno == EINVAL || errno == EOPNOTSUPP ? 0 : errno;
    }
  }
  if (folderHandle >= 0) ::close(folderHandle);
  return error;
#endif
}

bool FileCalls::isHeldOpen(const std::filesystem::path& path) {
#ifdef _WIN32
  // Asking for the right to delete, which a replacement needs, while sharing everything: only a
  // program that shares no deletion stands in the way.
  const HANDLE file =
      CreateFileW(path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
#else
  (void)path;
  return false;
#endif
}

}  // namespace vellor

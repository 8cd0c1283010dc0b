// File-system paths held as UTF-8 text, on Linux and on Windows.
#include "core/extensions/path_extension.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#endif

namespace vellor {

std::filesystem::path PathExtension::fromUtf8(std::string_view text) {
  // A char8_t text is taken as UTF-8 everywhere; a char text would go through the code page on Windows.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string PathExtension::toUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::FILE* PathExtension::openForReading(const std::filesystem::path& path) {
#ifdef _WIN32
  return _wfopen(path.c_str(), L"rb");
#else
  return std::fopen(path.c_str(), "rb");
#endif
}

std::FILE* PathExtension::createNew(const std::filesystem::path& path) {
#ifdef _WIN32
  // The C library of Windows knows no "x" in a mode; the exclusive creation is asked of open.
  const int descriptor =
      _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (descriptor < 0) return nullptr;
  std::FILE* file = _fdopen(descriptor, "wb");
  if (file == nullptr) _close(descriptor);
  return file;
#else
  return std::fopen(path.c_str(), "wbx");
#endif
}

}  // namespace vellor

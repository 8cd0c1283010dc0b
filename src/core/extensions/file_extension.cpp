// Name and extension of a file known by its path.
#include "core/extensions/file_extension.h"

namespace vellor {

std::string_view FileExtension::getPathSeparator(std::string_view path) {
  return path.find('/') != std::string_view::npos ? "/" : "\\";
}

std::string_view FileExtension::getName(std::string_view path) {
  const std::size_t separator = path.rfind(getPathSeparator(path)[0]);
  return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

namespace {

// Where the extension of a name begins: its last dot, npos without one.
std::size_t extensionDot(std::string_view name) { return name.rfind('.'); }

}  // namespace

std::string_view FileExtension::getExtension(std::string_view path) {
  const std::string_view name = getName(path);
  const std::size_t dot = extensionDot(name);
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

std::string_view FileExtension::getNameWithoutExtension(std::string_view path) {
  const std::string_view name = getName(path);
  return name.substr(0, extensionDot(name));
}

}  // namespace vellor

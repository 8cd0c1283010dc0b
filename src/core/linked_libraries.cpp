#include "core/linked_libraries.h"

#include <isa-l.h>
#include <utf8proc.h>
#include <zip.h>
#include <zlib.h>

#include <string>

#ifdef VELLOR_MIMALLOC
#include <mimalloc.h>
#endif

namespace vellor {

namespace {

std::string dotted(int major, int minor, int patch) {
  return std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
}

}  // namespace

std::vector<LinkedLibrary> linkedLibraries() {
  std::vector<LinkedLibrary> libraries{
      {"libzip", zip_libzip_version()},
      {"zlib", zlibVersion()},
      // ISA-L has no call that reports its version: its headers give the one built against.
      {"ISA-L", dotted(ISAL_MAJOR_VERSION, ISAL_MINOR_VERSION, ISAL_PATCH_VERSION)},
      {"utf8proc", utf8proc_version()},
  };
#ifdef VELLOR_MIMALLOC
  // mimalloc counts its versions as major * 100 + minor * 10 + patch.
  const int mimalloc = mi_version();
  libraries.push_back({"mimalloc", dotted(mimalloc / 100, mimalloc / 10 % 10, mimalloc % 10)});
#endif
#ifdef __GLIBCXX__
  // GCC's C++ runtime names its release and the date of its sources, whatever the compiler's own
  // version string says.
  libraries.push_back(
      {"libstdc++", std::to_string(_GLIBCXX_RELEASE) + " (" + std::to_string(__GLIBCXX__) + ')'});
#endif
#ifdef __MINGW64_VERSION_STR
  libraries.push_back({"MinGW-w64 runtime", __MINGW64_VERSION_STR});
#endif
  return libraries;
}

}  // namespace vellor

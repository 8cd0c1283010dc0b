# The libraries the build links, found the Debian way on Linux and among the static libraries that
# scripts/windows.sh cross-builds for Windows; sets vellor_zip_library, vellor_utf8proc_library and
# vellor_with_expat.

# expat only serves the tests, the benchmarks and the fuzz targets, as the reference the XML reader
# is compared with; the programs build without it.
set(vellor_with_expat OFF)
if(VELLOR_BUILD_TESTS OR VELLOR_BENCHMARKS OR VELLOR_FUZZ)
  set(vellor_with_expat ON)
endif()

if(WIN32)
  # The Windows build links the static libraries that scripts/windows.sh cross-builds into
  # build-windows/deps. Their headers declare DLL imports unless told that they are static.
  find_package(ZLIB REQUIRED)
  find_package(libzip CONFIG REQUIRED)
  set_property(TARGET libzip::zip APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS ZIP_STATIC)
  if(vellor_with_expat)
    find_package(expat CONFIG REQUIRED)
  endif()
  find_path(UTF8PROC_INCLUDE_DIR utf8proc.h REQUIRED)
  find_library(UTF8PROC_LIBRARY NAMES libutf8proc.a utf8proc REQUIRED)
  find_path(ISAL_INCLUDE_DIR isa-l/igzip_lib.h REQUIRED)
  find_library(ISAL_LIBRARY NAMES libisal.a isal REQUIRED)
  add_library(vellor_isal STATIC IMPORTED)
  set_target_properties(vellor_isal PROPERTIES IMPORTED_LOCATION "${ISAL_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${ISAL_INCLUDE_DIR}")
  add_library(vellor_utf8proc STATIC IMPORTED)
  set_target_properties(vellor_utf8proc PROPERTIES IMPORTED_LOCATION "${UTF8PROC_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${UTF8PROC_INCLUDE_DIR}" INTERFACE_COMPILE_DEFINITIONS UTF8PROC_STATIC)
  set(vellor_zip_library libzip::zip vellor_isal)
  set(vellor_utf8proc_library vellor_utf8proc)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
  pkg_check_modules(ISAL REQUIRED IMPORTED_TARGET libisal)
  if(vellor_with_expat)
    find_package(expat REQUIRED)
  endif()
  find_package(ZLIB REQUIRED)
  pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
  set(vellor_zip_library PkgConfig::LIBZIP PkgConfig::ISAL)
  set(vellor_utf8proc_library PkgConfig::UTF8PROC)
endif()
find_package(Threads REQUIRED)

if(vellor_with_expat)
  # Expat 2.6, and Debian's backports of its fix for CVE-2023-52425, may hold back a token until more
  # bytes arrive; the tests that compare the XML reader with expat switch that off where it exists.
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_LIBRARIES expat::expat)
  check_cxx_source_compiles("#include <expat.h>
int main() { return XML_SetReparseDeferralEnabled(nullptr, XML_FALSE) ? 0 : 1; }"
    VELLOR_EXPAT_HAS_REPARSE_DEFERRAL)
  unset(CMAKE_REQUIRED_LIBRARIES)
  if(VELLOR_EXPAT_HAS_REPARSE_DEFERRAL)
    set_property(TARGET expat::expat APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS VELLOR_EXPAT_HAS_REPARSE_DEFERRAL)
  endif()
endif()

// The libraries linked into the programs, as the command line's --version names them.
#pragma once

#include <string>
#include <vector>

namespace vellor {

struct LinkedLibrary {
  std::string name;
  std::string version;
};

// The libraries the program runs with, each with the version it reports: the ones Vellor's code
// calls, the ones they bring (zlib, under libzip), the allocator and the C++ runtime.
std::vector<LinkedLibrary> linkedLibraries();

}  // namespace vellor

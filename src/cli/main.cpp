// Entry point of the command-line companion.
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli/briefing_cli.h"

#ifdef _WIN32
// clang-format off
#include <windows.h>  // first: the other Windows headers build on it
#include <shellapi.h>
// clang-format on

#include "core/text/wide_text.h"
#endif

namespace {

// The arguments as UTF-8. Windows hands them over in its code page, which may lack letters of a
// path, so there they are read from the UTF-16 command line.
std::vector<std::string> arguments(int argc, char** argv) {
#ifdef _WIN32
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr) {
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(vellor::WideText::toUtf8(wide[i]));
    LocalFree(wide);
    return args;
  }
#endif
  return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return vellor::runBriefingCli(arguments(argc, argv), std::cout, std::cerr);
  } catch (const std::bad_alloc&) {
    // Not even the arguments fit: the run's exit code for an error all the same.
    std::cerr << "error: not enough memory\n";
    return 2;
  }
}

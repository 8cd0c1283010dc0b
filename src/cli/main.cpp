#include <iostream>
#include <string>
#include <vector>

#include "cli/briefing_cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return vellor::runBriefingCli(args, std::cout, std::cerr);
}

// The command-line companion: arguments, the run or the sheet listing, and the exit code.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vellor {

// The command-line companion; returns the exit code.
int runBriefingCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vellor

// A briefing run slowed down per file, for the screenshots of a run in progress.
#pragma once

#include <chrono>

#include "app/pages/my_home_page_state.h"

namespace vellor {

// The real briefing run, made to wait `perFile` after announcing each file (it stops waiting when
// asked to stop). Only for the documentation's screenshots of a run in progress.
BriefingRun slowedBriefingRun(std::chrono::milliseconds perFile);

}  // namespace vellor

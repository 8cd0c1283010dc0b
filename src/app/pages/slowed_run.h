// A briefing run slowed down per file, for the screenshots of a run in progress.
#pragma once

#include <chrono>

#include "app/handlers/briefing_worker.h"

namespace vellor {

// The real briefing run, made to wait `perFile` after announcing each file (it stops waiting when
// asked to stop). Only for the documentation's screenshots of a run in progress.
BriefingRun slowedBriefingRun(std::chrono::milliseconds perFile);

}  // namespace vellor

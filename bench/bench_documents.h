#pragma once

#include <cstddef>
#include <string>

namespace vellor {

// A content.xml shaped like LibreOffice's for a 14-column briefing list, about 2 KB per row:
// automatic styles (one with a background), a header row, text, date, time and number cells, some
// cells of two paragraphs or empty, and - when `trailingRepeats` - an empty cell repeated to
// column 16384 at the end of every row and an empty row repeated to row 1048576 at the end.
std::string odsBriefingContent(std::size_t rows, bool trailingRepeats);

}  // namespace vellor

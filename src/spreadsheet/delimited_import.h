// The sheet of a delimited file's text, parsed on two cores when the text is large.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "spreadsheet/cell_store.h"
#include "spreadsheet/sheet.h"

namespace vellor {

// Which settings a delimited file is parsed with: a "tsv" with the tab setting only, a "csv" with
// the comma, semicolon and tab settings in turn.
enum class DelimitedFormat { csv, tsv };

// A text from this many bytes on is parsed in two parts, each on a core of its own; a smaller one
// is parsed in one, as starting a thread would cost more than it gains.
#ifdef VELLOR_FAULT_INJECTION
// The fault tests' small files take the two-part path as well, so that its failures are swept too.
inline constexpr std::size_t delimitedTwoPartsFromBytes = 64;
#else
inline constexpr std::size_t delimitedTwoPartsFromBytes = std::size_t{1} << 20;
#endif

// The size from which a text is parsed in two parts on this machine: delimitedTwoPartsFromBytes,
// or never on a machine with one core.
std::size_t delimitedTwoPartsFrom();

// The sheet of a delimited file: `bytes` (the file's, a byte-order mark included) stand in `texts`
// at `offset`, and its cells refer to them there. Throws TextEncodingError naming `file` when the
// bytes are not UTF-8, Error("Invalid row!") or Error("incomplete or invalid last row") when no
// setting parses them. However the text is cut into parts, the outcome is the one of parsing it
// whole: the failure that comes first in the text wins.
std::shared_ptr<const Sheet> readDelimitedText(std::shared_ptr<TextArena> texts, std::string_view bytes,
                                               std::uint64_t offset, DelimitedFormat format,
                                               const std::string& file,
                                               std::size_t twoPartsFromBytes = delimitedTwoPartsFrom());

}  // namespace vellor

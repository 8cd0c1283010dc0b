// Reading a whole file, and replacing a file in one step so that it is never seen half-written.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vellor {

// The whole content of a file; throws FileSystemError naming the file when it cannot be read.
std::string readFileBytes(const std::string& file);

// The whole content of a file, kept in memory as long as `owner` lives.
struct SharedFileBytes {
  std::shared_ptr<const void> owner;
  std::string_view bytes;
};
// Like readFileBytes, with the bytes shared by whoever keeps `owner`. The file is read, not
// mapped: a mapped file that another program shortens while it is read would end the process.
SharedFileBytes readSharedFileBytes(const std::string& file);

// Takes one piece of the text being written.
using WritePiece = std::function<void(std::string_view)>;

// Writes the text that `produce` hands out, piece by piece, beside the target under a fresh name,
// syncs it to the disk and renames it over the target in one step, the rename itself synced too:
// an earlier file is either replaced whole or left as it was, also after a power cut, and nothing
// half-written stays behind. Throws FileSystemError("Cannot write '<target>': <reason>"), with the
// system's error number, when writing or syncing fails (FileInUseError when another program holds
// the target open); whatever `produce` throws goes on to the caller unchanged.
void replaceFile(const std::string& target, const std::function<void(const WritePiece&)>& produce);

}  // namespace vellor

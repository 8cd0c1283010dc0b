// Reading a ZIP package in memory: members found, read whole or streamed in pieces, with limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vellor {

// A ZIP package opened from bytes in memory. Members are found by exact, case-sensitive name, a
// backslash in a stored name read as "/"; of two members with one name the later is found. Several
// threads may read members at once.
class ZipArchive {
 public:
  // Throws FormatError when the bytes are no ZIP archive or its directory is damaged.
  explicit ZipArchive(std::string bytes);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  [[nodiscard]] bool contains(std::string_view name) const;
  // The stored name of the member called `name`: that name when a member has it exactly, else the
  // first stored name (in directory order) that equals it ignoring ASCII case; nothing when none.
  [[nodiscard]] std::optional<std::string> findIgnoringCase(std::string_view name) const;
  // The whole uncompressed content, or nothing when there is no such member. Throws RangeError when
  // the content exceeds maxSize bytes, FormatError when the member cannot be inflated.
  [[nodiscard]] std::optional<std::string> read(std::string_view name, std::size_t maxSize) const;
  // Hands the uncompressed content to `sink` in pieces. Returns false when there is no such member.
  bool stream(std::string_view name, const std::function<void(std::string_view piece)>& sink) const;
  // The uncompressed size the archive's directory gives a member (which the content may belie), or
  // nothing when there is no such member. Throws as stream() does for a member it cannot read.
  [[nodiscard]] std::optional<std::uint64_t> declaredSize(std::string_view name) const;

 private:
  struct State;
  std::unique_ptr<State> _state;
};

// Largest part that is read whole (relationships, workbook, styles, mimetype).
constexpr std::size_t maxWholePartSize = 64u * 1024 * 1024;

}  // namespace vellor

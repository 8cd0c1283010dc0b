// Reading a ZIP package in memory: members found, read whole or streamed in pieces, with limits.
#include "core/zip/zip_archive.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zip.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/errors.h"
#include "core/memory/buffer_pool.h"

namespace vellor {

namespace {

// Members are inflated in pieces of this size, whatever their declared size.
constexpr std::size_t pieceSize = 64u * 1024;
// Members that declare at least this many bytes are streamed with the inflating on a thread of its
// own, in pieces of pipelinePieceSize with pipelinePieces of them under way at most.
constexpr std::uint64_t pipelineFromSize = 4u * 1024 * 1024;
constexpr std::size_t pipelinePieceSize = 256u * 1024;
constexpr std::size_t pipelinePieces = 4;

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
};

std::string libzipMessage(zip_error_t& error) {
  std::string message = zip_error_strerror(&error);
  zip_error_fini(&error);
  return message;
}

// Closes an opened member when the read ends, normally or by an error. libzip reads members of one
// archive through one source, so every call into it holds the archive's lock.
class MemberFile {
 public:
  MemberFile(zip_t* archive, zip_uint64_t index, std::string_view name, std::mutex& libzip)
      : _name(name), _libzip(libzip) {
    const std::lock_guard lock(_libzip);
    _file = zip_fopen_index(archive, index, 0);
    if (_file == nullptr) {
      throw FormatError("cannot read '" + _name + "': " + zip_error_strerror(zip_get_error(archive)));
    }
  }
  ~MemberFile() {
    const std::lock_guard lock(_libzip);
    zip_fclose(_file);
  }
  MemberFile(const MemberFile&) = delete;
  MemberFile& operator=(const MemberFile&) = delete;

  // Reads up to `size` bytes into `buffer`; 0 at the end of the member.
  std::size_t read(char* buffer, std::size_t size) {
    const std::lock_guard lock(_libzip);
    const zip_int64_t count = zip_fread(_file, buffer, size);
    if (count < 0) {
      zip_error_t* error = zip_file_get_error(_file);
      if (zip_error_code_zip(error) == ZIP_ER_CRC) {
        throw FormatError("damaged archive: checksum mismatch in '" + _name + "'");
      }
      throw FormatError("cannot read '" + _name + "': " + zip_error_strerror(error));
    }
    return static_cast<std::size_t>(count);
  }

 private:
  std::string _name;
  std::mutex& _libzip;
  zip_file_t* _file = nullptr;
};

// One entry of the central directory as this file reads it: only what finds a member's data.
struct DirectoryEntry {
  std::string_view name;
  std::uint64_t compressedSize = 0;
  std::uint64_t localHeader = 0;
  std::uint32_t crc = 0;
  std::uint16_t method = 0;
};

// Little-endian fields of the archive, read after a bounds check by the caller.
std::uint64_t field(std::string_view bytes, std::uint64_t at, int size) {
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = value << 8 |
            static_cast<unsigned char>(bytes[static_cast<std::size_t>(at) + static_cast<std::size_t>(i)]);
  }
  return value;
}

bool fits(std::string_view bytes, std::uint64_t at, std::uint64_t size) {
  return at <= bytes.size() && size <= bytes.size() - at;
}

// The `count` entries of the directory that the end record at `end` describes, or nothing when they
// are not all there.
std::vector<DirectoryEntry> readDirectoryAt(std::string_view bytes, std::uint64_t end, std::uint64_t count) {
  std::uint64_t entries = field(bytes, end + 10, 2);
  std::uint64_t at = field(bytes, end + 16, 4);
  // A zip64 end record, found through its locator just before the end record.
  if (end >= 20 && bytes.compare(static_cast<std::size_t>(end - 20), 4, "PK\x06\x07") == 0) {
    const std::uint64_t record = field(bytes, end - 20 + 8, 8);
    if (!fits(bytes, record, 56) || bytes.compare(static_cast<std::size_t>(record), 4, "PK\x06\x06") != 0)
      return {};
    entries = field(bytes, record + 32, 8);
    at = field(bytes, record + 48, 8);
  }
  if (entries != count) return {};
  std::vector<DirectoryEntry> directory;
  directory.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!fits(bytes, at, 46) || bytes.compare(static_cast<std::size_t>(at), 4, "PK\x01\x02") != 0) return {};
    const std::uint64_t nameSize = field(bytes, at + 28, 2);
    const std::uint64_t extraSize = field(bytes, at + 30, 2);
    const std::uint64_t commentSize = field(bytes, at + 32, 2);
    if (!fits(bytes, at + 46, nameSize + extraSize + commentSize)) return {};
    DirectoryEntry entry;
    entry.method = static_cast<std::uint16_t>(field(bytes, at + 10, 2));
    entry.crc = static_cast<std::uint32_t>(field(bytes, at + 16, 4));
    entry.compressedSize = field(bytes, at + 20, 4);
    entry.localHeader = field(bytes, at + 42, 4);
    entry.name = bytes.substr(static_cast<std::size_t>(at + 46), static_cast<std::size_t>(nameSize));
    // Sizes and offset too large for their fields stand in the zip64 extra field, in this order,
    // each only when its own field is all ones.
    const bool zip64Size = field(bytes, at + 24, 4) == 0xFFFFFFFF;
    const bool zip64Compressed = entry.compressedSize == 0xFFFFFFFF;
    const bool zip64Offset = entry.localHeader == 0xFFFFFFFF;
    if (zip64Size || zip64Compressed || zip64Offset) {
      bool found = false;
      for (std::uint64_t extra = at + 46 + nameSize, extraEnd = extra + extraSize; extra + 4 <= extraEnd;) {
        const std::uint64_t id = field(bytes, extra, 2);
        const std::uint64_t size = field(bytes, extra + 2, 2);
        if (extra + 4 + size > extraEnd) break;
        if (id == 1) {
          std::uint64_t value = extra + 4;
          const std::uint64_t valueEnd = value + size;
          const auto next = [&](std::uint64_t& target) {
            if (value + 8 > valueEnd) return false;
            target = field(bytes, value, 8);
            value += 8;
            return true;
          };
          std::uint64_t size64 = 0;
          found = (!zip64Size || next(size64)) && (!zip64Compressed || next(entry.compressedSize)) &&
                  (!zip64Offset || next(entry.localHeader));
          break;
        }
        extra += 4 + size;
      }
      if (!found) return {};
    }
    directory.push_back(entry);
    at += 46 + nameSize + extraSize + commentSize;
  }
  return directory;
}

// The central directory's entries in order, as libzip numbers the members, or nothing when it is not
// found at one of the last few end records. libzip opened and checked the archive; this reading
// only finds where each member's data begins, which libzip does not tell.
std::vector<DirectoryEntry> readDirectory(std::string_view bytes, std::uint64_t count) {
  constexpr std::size_t endRecordSize = 22;
  constexpr std::size_t maxCommentSize = 0xFFFF;
  // A comment full of end-record signatures costs a few walks of the directory, not thousands.
  constexpr int maxEndRecords = 4;
  if (bytes.size() < endRecordSize) return {};
  const std::size_t lowest =
      bytes.size() - endRecordSize - std::min(bytes.size() - endRecordSize, maxCommentSize);
  int tried = 0;
  for (std::size_t end = bytes.size() - endRecordSize + 1; end-- > lowest && tried < maxEndRecords;) {
    if (bytes.compare(end, 4, "PK\x05\x06") != 0) continue;
    ++tried;
    std::vector<DirectoryEntry> directory = readDirectoryAt(bytes, end, count);
    if (directory.size() == count) return directory;
  }
  return {};
}

// Reads one member's content in pieces, each filled whole but the last. A DEFLATE member whose
// compressed bytes lie whole inside the archive is inflated by ISA-L straight from those bytes, its
// checksum checked at its end. Any other member is read by libzip, and so is the rest of a member in
// which ISA-L meets anything else than a whole stream with the right checksum: libzip reads it again
// from its start, passes over what was handed out already, and ends as it always ended, with its
// content or with its own error. Damaged members thus fail with the very texts they always had.
class MemberReader {
 public:
  // `compressed` is the member's compressed data when ISA-L may inflate it; without it, libzip opens
  // the member here and throws its error when it cannot.
  MemberReader(zip_t* archive, zip_uint64_t index, std::string_view name,
               std::optional<std::string_view> compressed, std::uint32_t crc, std::mutex& libzip)
      : _archive(archive), _index(index), _name(name), _expectedCrc(crc), _libzip(libzip) {
    if (!compressed) {
      _file = std::make_unique<MemberFile>(archive, index, name, libzip);
      return;
    }
    _compressed = *compressed;
    // isal_inflate_init sets every field the inflating reads; the 87 KB are not cleared first.
    _inflate = std::make_unique_for_overwrite<inflate_state>();
    isal_inflate_init(_inflate.get());
  }

  // Reads up to `size` bytes (at most 4 GiB) into `buffer`; 0 at the end of the member.
  std::size_t read(char* buffer, std::size_t size) {
    if (_inflate) {
      if (const std::optional<std::size_t> count = _inflateInto(buffer, size)) {
        _handedOut += *count;
        return *count;
      }
      _handOver();
    }
    return _file->read(buffer, size);
  }

 private:
  zip_t* _archive;
  zip_uint64_t _index;
  std::string _name;
  std::uint32_t _expectedCrc;
  std::mutex& _libzip;
  std::uint32_t _crc = 0;
  std::uint64_t _handedOut = 0;
  std::string_view _compressed;  // the compressed bytes not yet given to ISA-L
  std::unique_ptr<inflate_state> _inflate;
  std::unique_ptr<MemberFile> _file;

  // The number of bytes inflated into `buffer`, or nothing when ISA-L cannot go on.
  std::optional<std::size_t> _inflateInto(char* buffer, std::size_t size) {
    inflate_state& state = *_inflate;
    state.next_out = reinterpret_cast<std::uint8_t*>(buffer);
    state.avail_out = static_cast<std::uint32_t>(size);
    while (state.avail_out > 0 && state.block_state != ISAL_BLOCK_FINISH) {
      if (state.avail_in == 0) {
        if (_compressed.empty()) return std::nullopt;  // the data end before the stream does
        const std::size_t given = std::min<std::size_t>(_compressed.size(), 1u << 30);
        state.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(_compressed.data()));
        state.avail_in = static_cast<std::uint32_t>(given);
        _compressed.remove_prefix(given);
      }
      const std::uint32_t in = state.avail_in;
      const std::uint32_t out = state.avail_out;
      if (isal_inflate(&state) != ISAL_DECOMP_OK) return std::nullopt;
      if (state.avail_in == in && state.avail_out == out && state.block_state != ISAL_BLOCK_FINISH) {
        return std::nullopt;
      }
    }
    const std::size_t count = size - state.avail_out;
    _crc = crc32_gzip_refl(_crc, reinterpret_cast<const unsigned char*>(buffer), count);
    if (count == 0 && _crc != _expectedCrc) return std::nullopt;
    return count;
  }

  // Leaves the member to libzip, at the byte after those handed out.
  void _handOver() {
    _inflate.reset();
    _file = std::make_unique<MemberFile>(_archive, _index, _name, _libzip);
    std::vector<char> passed(pieceSize);
    for (std::uint64_t left = _handedOut; left > 0;) {
      const std::size_t count =
          _file->read(passed.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, pieceSize)));
      if (count == 0) break;
      left -= count;
    }
  }
};

// Inflates a member on a second thread while the caller's sink reads the pieces already inflated,
// in order. A failure of either side ends both: the inflating thread stops at its next piece and
// is joined before the call returns or throws, and an inflate error reaches the caller after the
// pieces inflated before it, as it would without the thread.
class InflatePipeline {
 public:
  explicit InflatePipeline(MemberReader& file) : _file(file) {
    for (auto& piece : _pieces) piece.bytes = BufferPool::take(pipelinePieceSize);
  }
  ~InflatePipeline() {
    for (auto& piece : _pieces) BufferPool::giveBack(std::move(piece.bytes), pipelinePieceSize);
  }
  InflatePipeline(const InflatePipeline&) = delete;
  InflatePipeline& operator=(const InflatePipeline&) = delete;

  void run(const std::function<void(std::string_view piece)>& sink) {
    std::thread inflater([this] { _inflate(); });
    struct Join {
      InflatePipeline& pipeline;
      std::thread& thread;
      ~Join() {
        {
          const std::lock_guard lock(pipeline._mutex);
          pipeline._stopped = true;
        }
        pipeline._changed.notify_all();
        thread.join();
      }
    } join{*this, inflater};
    for (std::size_t next = 0;; ++next) {
      {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [&] { return next < _inflated || _ended; });
        if (next == _inflated) {
          if (_failure) std::rethrow_exception(_failure);
          return;
        }
      }
      const Piece& piece = _pieces[next % pipelinePieces];
      sink(std::string_view(piece.bytes.get(), piece.size));
      {
        const std::lock_guard lock(_mutex);
        _read = next + 1;
      }
      _changed.notify_all();
    }
  }

 private:
  struct Piece {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
  };

  MemberReader& _file;
  Piece _pieces[pipelinePieces];
  std::mutex _mutex;
  std::condition_variable _changed;
  // Pieces inflated and pieces the sink is done with, counted from the start of the member.
  std::size_t _inflated = 0;
  std::size_t _read = 0;
  bool _ended = false;    // the member is inflated to its end, or the inflating failed
  bool _stopped = false;  // the reading side is done, normally or by an error
  std::exception_ptr _failure;

  void _inflate() {
    for (std::size_t next = 0;; ++next) {
      {
        std::unique_lock lock(_mutex);
        _changed.wait(lock, [&] { return _stopped || next - _read < pipelinePieces; });
        if (_stopped) return;
      }
      Piece& piece = _pieces[next % pipelinePieces];
      std::exception_ptr failure;
      try {
        piece.size = _file.read(piece.bytes.get(), pipelinePieceSize);
      } catch (...) {
        failure = std::current_exception();
      }
      {
        const std::lock_guard lock(_mutex);
        if (failure || piece.size == 0) {
          _failure = failure;
          _ended = true;
        } else {
          _inflated = next + 1;
        }
      }
      _changed.notify_all();
      if (failure || piece.size == 0) return;
    }
  }
};

}  // namespace

struct ZipArchive::State {
  std::string bytes;
  zip_t* archive = nullptr;
  // Stored names (backslashes read as "/") to the index of the last member of that name.
  std::unordered_map<std::string, zip_uint64_t, NameHash, std::equal_to<>> members;
  // The directory's entries by index; empty when libzip alone reads the members.
  std::vector<DirectoryEntry> directory;
  // Held by every call into libzip once the archive is open.
  mutable std::mutex libzip;

  // A member found, with what libzip knows of it.
  struct Member {
    zip_uint64_t index = 0;
    zip_stat_t stat{};
  };

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (archive != nullptr) {
      zip_discard(archive);
    }
  }

  // The member, after checking that it can be read at all.
  [[nodiscard]] std::optional<Member> find(std::string_view name) const {
    const auto found = members.find(name);
    if (found == members.end()) {
      return std::nullopt;
    }
    Member member;
    member.index = found->second;
    zip_stat_t& stat = member.stat;
    zip_stat_init(&stat);
    {
      const std::lock_guard lock(libzip);
      if (zip_stat_index(archive, member.index, ZIP_FL_ENC_RAW, &stat) != 0) {
        throw FormatError("cannot read '" + std::string(name) +
                          "': " + zip_error_strerror(zip_get_error(archive)));
      }
    }
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE) {
      throw UnsupportedError("cannot read encrypted member '" + std::string(name) + "'");
    }
    // Packages use stored and DEFLATE members only; other methods depend on how libzip was built.
    if ((stat.valid & ZIP_STAT_COMP_METHOD) != 0 && stat.comp_method != ZIP_CM_STORE &&
        stat.comp_method != ZIP_CM_DEFLATE) {
      throw UnsupportedError("cannot read '" + std::string(name) + "': compression method " +
                             std::to_string(stat.comp_method) + " is not supported");
    }
    return member;
  }

  [[nodiscard]] static std::uint64_t declaredSize(const Member& member) {
    return (member.stat.valid & ZIP_STAT_SIZE) != 0 ? member.stat.size : 0;
  }

  // Opens the member for reading, by ISA-L when its compressed data can be found in the bytes as
  // libzip would find them: at the local header the directory names, after that header's name and
  // extra field. libzip keeps stored members, empty data and anything out of place.
  [[nodiscard]] std::unique_ptr<MemberReader> open(const Member& member, std::string_view name) const {
    const zip_stat_t& stat = member.stat;
    const zip_uint64_t needed = ZIP_STAT_NAME | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
    std::optional<std::string_view> compressed;
    if (member.index < directory.size() && (stat.valid & needed) == needed &&
        stat.comp_method == ZIP_CM_DEFLATE && stat.comp_size > 0) {
      const DirectoryEntry& entry = directory[static_cast<std::size_t>(member.index)];
      const std::string_view all(bytes);
      if (entry.name == stat.name && entry.compressedSize == stat.comp_size && entry.crc == stat.crc &&
          entry.method == stat.comp_method && fits(all, entry.localHeader, 30)) {
        const std::uint64_t data = entry.localHeader + 30 + field(all, entry.localHeader + 26, 2) +
                                   field(all, entry.localHeader + 28, 2);
        if (fits(all, data, entry.compressedSize)) {
          compressed =
              all.substr(static_cast<std::size_t>(data), static_cast<std::size_t>(entry.compressedSize));
        }
      }
    }
    return std::make_unique<MemberReader>(archive, member.index, name, compressed, stat.crc, libzip);
  }
};

ZipArchive::ZipArchive(std::string bytes) : _state(std::make_unique<State>()) {
  _state->bytes = std::move(bytes);
  // libzip opens zero bytes as an empty archive; an empty file is no package, though.
  if (_state->bytes.empty()) {
    throw FormatError("Not a zip archive");
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(_state->bytes.data(), _state->bytes.size(), 0, &error);
  if (source == nullptr) {
    throw FormatError(libzipMessage(error));
  }
  // No ZIP_CHECKCONS: it refuses two members of one name, which packages may hold.
  _state->archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (_state->archive == nullptr) {
    zip_source_free(source);
    throw FormatError(libzipMessage(error));
  }
  zip_error_fini(&error);

  const zip_int64_t count = zip_get_num_entries(_state->archive, 0);
  _state->members.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* stored = zip_get_name(_state->archive, index, ZIP_FL_ENC_RAW);
    if (stored == nullptr) {
      throw FormatError(zip_error_strerror(zip_get_error(_state->archive)));
    }
    std::string name = stored;
    std::replace(name.begin(), name.end(), '\\', '/');
    _state->members.insert_or_assign(std::move(name), index);
  }
  _state->directory =
      readDirectory(_state->bytes, static_cast<std::uint64_t>(std::max<zip_int64_t>(count, 0)));
}

ZipArchive::~ZipArchive() = default;

bool ZipArchive::contains(std::string_view name) const {
  return _state->members.find(name) != _state->members.end();
}

std::optional<std::string> ZipArchive::findIgnoringCase(std::string_view name) const {
  if (contains(name)) return std::string(name);
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  const auto sameIgnoringCase = [&](std::string_view stored) {
    return stored.size() == name.size() && std::equal(stored.begin(), stored.end(), name.begin(),
                                                      [&](char a, char b) { return lower(a) == lower(b); });
  };
  const std::string* best = nullptr;
  zip_uint64_t bestIndex = 0;
  for (const auto& [stored, index] : _state->members) {
    if (sameIgnoringCase(stored) && (best == nullptr || index < bestIndex)) {
      best = &stored;
      bestIndex = index;
    }
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

std::optional<std::string> ZipArchive::read(std::string_view name, std::size_t maxSize) const {
  const std::optional<State::Member> member = _state->find(name);
  if (!member) {
    return std::nullopt;
  }
  const auto tooLarge = [&] {
    return LimitError("part '" + std::string(name) + "' is larger than the limit of " +
                      std::to_string(maxSize) + " bytes");
  };
  const std::uint64_t declared = State::declaredSize(*member);
  if (declared > maxSize) {
    throw tooLarge();
  }
  const std::unique_ptr<MemberReader> file = _state->open(*member, name);
  std::string content;
  // The declared size is only a hint: the count while reading is what keeps the limit.
  content.reserve(static_cast<std::size_t>(declared));
  std::vector<char> piece(pieceSize);
  for (;;) {
    const std::size_t count = file->read(piece.data(), piece.size());
    if (count == 0) {
      break;
    }
    if (count > maxSize - content.size()) {
      throw tooLarge();
    }
    if (content.size() + count > content.capacity()) {
      content.reserve(std::min(maxSize, std::max(content.capacity() * 2, content.size() + count)));
    }
    content.append(piece.data(), count);
  }
  return content;
}

std::optional<std::uint64_t> ZipArchive::declaredSize(std::string_view name) const {
  const std::optional<State::Member> member = _state->find(name);
  if (!member) return std::nullopt;
  return State::declaredSize(*member);
}

bool ZipArchive::stream(std::string_view name,
                        const std::function<void(std::string_view piece)>& sink) const {
  const std::optional<State::Member> member = _state->find(name);
  if (!member) {
    return false;
  }
  const std::unique_ptr<MemberReader> file = _state->open(*member, name);
  if (State::declaredSize(*member) >= pipelineFromSize) {
    InflatePipeline(*file).run(sink);
    return true;
  }
  // The piece buffer goes back to the pool however the reading ends.
  struct Piece {
    std::unique_ptr<char[]> bytes = BufferPool::take(pieceSize);
    ~Piece() { BufferPool::giveBack(std::move(bytes), pieceSize); }
  } buffer;
  for (;;) {
    const std::size_t count = file->read(buffer.bytes.get(), pieceSize);
    if (count == 0) {
      break;
    }
    sink(std::string_view(buffer.bytes.get(), count));
  }
  return true;
}

}  // namespace vellor

// Reading a ZIP package in memory: members found, read whole or streamed in pieces, with limits.
#include "core/zip/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/errors.h"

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

// Closes an opened member when the read ends, normally or by an error.
class MemberFile {
 public:
  MemberFile(zip_t* archive, zip_uint64_t index, std::string_view name) : _name(name) {
    _file = zip_fopen_index(archive, index, 0);
    if (_file == nullptr) {
      throw FormatError("cannot read '" + _name + "': " + zip_error_strerror(zip_get_error(archive)));
    }
  }
  ~MemberFile() { zip_fclose(_file); }
  MemberFile(const MemberFile&) = delete;
  MemberFile& operator=(const MemberFile&) = delete;

  // Reads up to `size` bytes into `buffer`; 0 at the end of the member.
  std::size_t read(char* buffer, std::size_t size) {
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
  zip_file_t* _file = nullptr;
};

// Inflates a member on a second thread while the caller's sink reads the pieces already inflated,
// in order. A failure of either side ends both: the inflating thread stops at its next piece and
// is joined before the call returns or throws, and an inflate error reaches the caller after the
// pieces inflated before it, as it would without the thread.
class InflatePipeline {
 public:
  explicit InflatePipeline(MemberFile& file) : _file(file) {
    for (auto& piece : _pieces) piece.bytes = std::make_unique<char[]>(pipelinePieceSize);
  }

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

  MemberFile& _file;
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

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (archive != nullptr) {
      zip_discard(archive);
    }
  }

  // The index of the member, after checking that it can be read at all.
  [[nodiscard]] std::optional<zip_uint64_t> find(std::string_view name) const {
    const auto found = members.find(name);
    if (found == members.end()) {
      return std::nullopt;
    }
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, found->second, ZIP_FL_ENC_RAW, &stat) != 0) {
      throw FormatError("cannot read '" + std::string(name) +
                        "': " + zip_error_strerror(zip_get_error(archive)));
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
    return found->second;
  }

  [[nodiscard]] std::uint64_t declaredSize(zip_uint64_t index) const {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
      return 0;
    }
    return stat.size;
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
  const std::optional<zip_uint64_t> index = _state->find(name);
  if (!index) {
    return std::nullopt;
  }
  const auto tooLarge = [&] {
    return LimitError("part '" + std::string(name) + "' is larger than the limit of " +
                      std::to_string(maxSize) + " bytes");
  };
  const std::uint64_t declared = _state->declaredSize(*index);
  if (declared > maxSize) {
    throw tooLarge();
  }
  MemberFile file(_state->archive, *index, name);
  std::string content;
  // The declared size is only a hint: the count while reading is what keeps the limit.
  content.reserve(static_cast<std::size_t>(declared));
  std::vector<char> piece(pieceSize);
  for (;;) {
    const std::size_t count = file.read(piece.data(), piece.size());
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

bool ZipArchive::stream(std::string_view name,
                        const std::function<void(std::string_view piece)>& sink) const {
  const std::optional<zip_uint64_t> index = _state->find(name);
  if (!index) {
    return false;
  }
  MemberFile file(_state->archive, *index, name);
  if (_state->declaredSize(*index) >= pipelineFromSize) {
    InflatePipeline(file).run(sink);
    return true;
  }
  std::vector<char> buffer(pieceSize);
  for (;;) {
    const std::size_t count = file.read(buffer.data(), buffer.size());
    if (count == 0) {
      break;
    }
    sink(std::string_view(buffer.data(), count));
  }
  return true;
}

}  // namespace vellor

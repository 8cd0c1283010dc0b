// Reading an XML document on a thread of its own while the calling thread hands its events, in
// document order, to a handler.
#include "core/xml/xml_event_pipeline.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/memory/buffer_pool.h"
#include "core/xml/xml_stream_reader.h"

namespace vellor {

using xml_impl::EventBatch;
using xml_impl::RecordedEvent;

namespace {

// Events are recorded in batches of this size (larger for an event that needs more), with at most
// batchCount batches under way: the reading thread runs that far ahead of the handler.
constexpr std::size_t batchSize = 128u * 1024;
constexpr std::size_t batchCount = 8;

// Thrown on the reading thread when the handler's side has ended: unwinds the reading.
struct Stopped {};

std::size_t sizeLength(std::size_t value) {
  std::size_t length = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++length;
  }
  return length;
}

}  // namespace

// What both threads share: a ring of batches, filled by the reading thread and replayed in turn.
struct XmlEventPipeline::Shared {
  std::string partName;
  XmlVocabulary vocabulary;
  Source source;

  std::mutex mutex;
  std::condition_variable changed;
  std::array<EventBatch, batchCount> batches;
  std::size_t filled = 0;    // batches handed over, counted from the start
  std::size_t replayed = 0;  // batches the handler is done with
  bool ended = false;        // the reading thread hands over no more batches
  bool stopped = false;      // the handler's side has ended
  std::atomic<bool> stopping{false};
  std::exception_ptr failure;

  Shared() = default;
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;
  // The batches of the usual size go back to the pool for the next part.
  ~Shared() {
    for (EventBatch& batch : batches) {
      if (batch.capacity == batchSize) BufferPool::giveBack(std::move(batch.bytes), batchSize);
    }
  }

  // The batch to record into next, waiting for one to be free; throws Stopped once the handler's
  // side has ended.
  EventBatch& free() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return stopped || filled - replayed < batchCount; });
    if (stopped) throw Stopped{};
    return batches[filled % batchCount];
  }

  // The batch from free() holds its events.
  void handOver() {
    {
      const std::lock_guard lock(mutex);
      ++filled;
    }
    changed.notify_all();
  }

  void end(std::exception_ptr error) noexcept {
    {
      const std::lock_guard lock(mutex);
      failure = std::move(error);
      ended = true;
    }
    changed.notify_all();
  }
};

// Records the parser's events into the batches of the ring.
class XmlEventPipeline::Recorder final {
 public:
  explicit Recorder(Shared& shared) : _shared(shared) {}

  void startElement(const XmlName& name, const XmlAttributes& attributes) {
    const std::size_t count = attributes.size();
    const std::size_t localStart = name.qualified.size() - name.local.size();
    // Room for the most the event can take: each size in up to ten bytes.
    std::size_t most = 1 + sizeof(XmlNameId) + 1 + 10 + 10 + name.qualified.size() + 10;
    for (std::size_t i = 0; i < count; ++i) most += sizeof(XmlNameId) + 10 + attributes.value(i).size();
    char* p = _room(most);
    *p++ = static_cast<char>(RecordedEvent::start);
    p = _putId(p, name.id);
    *p++ = static_cast<char>(name.ns);
    p = _putSize(p, localStart);
    p = _putText(p, name.qualified);
    // The count of attributes kept: one byte, written once they are, while it stays below 128.
    char* countAt = p;
    p += count < 0x80 ? 1 : sizeLength(_keptCount(attributes));
    std::size_t kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const XmlNameId id = attributes.id(i);
      if (id == xmlOtherName) continue;
      ++kept;
      p = _putId(p, id);
      p = _putText(p, attributes.value(i));
    }
    _putSize(countAt, kept);
    _at = p;
  }
  void endElement(const XmlName& /*name*/) {
    char* p = _room(1);
    *p++ = static_cast<char>(RecordedEvent::end);
    _at = p;
  }
  void text(std::string_view text) { _putTextEvent(RecordedEvent::text, text); }
  void cdata(std::string_view text) { _putTextEvent(RecordedEvent::cdata, text); }
  void comment(std::string_view text) { _putTextEvent(RecordedEvent::comment, text); }
  void processingInstruction(std::string_view target, std::string_view data) {
    char* p = _room(1 + 10 + target.size() + 10 + data.size());
    *p++ = static_cast<char>(RecordedEvent::processingInstruction);
    p = _putText(p, target);
    p = _putText(p, data);
    _at = p;
  }

  // Hands over the events recorded so far. Takes no memory and never waits.
  void flush() {
    if (_batch == nullptr) return;
    _batch->size = static_cast<std::size_t>(_at - _batch->bytes.get());
    EventBatch* batch = std::exchange(_batch, nullptr);
    _at = _limit = nullptr;
    if (batch->size > 0) _shared.handOver();
  }

 private:
  Shared& _shared;
  EventBatch* _batch = nullptr;
  char* _at = nullptr;  // where the next event goes in _batch
  char* _limit = nullptr;

  // Room for `need` bytes, in a new batch when the one being recorded has not that much left.
  char* _room(std::size_t need) {
    if (need <= static_cast<std::size_t>(_limit - _at)) return _at;
    return _newBatch(need);
  }

  char* _newBatch(std::size_t need) {
    flush();
    EventBatch& batch = _shared.free();
    // A batch made large for one large event is made small again after it.
    if (batch.capacity < need || (batch.capacity > batchSize && need <= batchSize)) {
      const std::size_t capacity = std::max(need, batchSize);
      if (batch.capacity == batchSize) BufferPool::giveBack(std::move(batch.bytes), batchSize);
      batch.bytes.reset();
      batch.capacity = 0;
      batch.bytes = capacity == batchSize ? BufferPool::take(batchSize)
                                          : std::make_unique_for_overwrite<char[]>(capacity);
      batch.capacity = capacity;
    }
    batch.size = 0;
    _batch = &batch;
    _at = batch.bytes.get();
    _limit = _at + batch.capacity;
    return _at;
  }

  static std::size_t _keptCount(const XmlAttributes& attributes) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < attributes.size(); ++i) kept += attributes.id(i) != xmlOtherName ? 1 : 0;
    return kept;
  }
  static char* _putId(char* p, XmlNameId id) {
    std::memcpy(p, &id, sizeof id);
    return p + sizeof id;
  }
  static char* _putSize(char* p, std::size_t value) {
    while (value >= 0x80) {
      *p++ = static_cast<char>((value & 0x7F) | 0x80);
      value >>= 7;
    }
    *p++ = static_cast<char>(value);
    return p;
  }
  static char* _putText(char* p, std::string_view text) {
    p = _putSize(p, text.size());
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    return p + text.size();
  }
  void _putTextEvent(RecordedEvent kind, std::string_view text) {
    char* p = _room(1 + 10 + text.size());
    *p++ = static_cast<char>(kind);
    _at = _putText(p, text);
  }
};

XmlEventPipeline::XmlEventPipeline(std::string partName, XmlVocabulary vocabulary, Source source)
    : _shared(std::make_unique<Shared>()) {
  _shared->partName = std::move(partName);
  _shared->vocabulary = vocabulary;
  _shared->source = std::move(source);
  _thread = std::thread([shared = _shared.get()] {
    std::exception_ptr failure;
    Recorder recorder(*shared);
    try {
      XmlStreamReader<Recorder> reader(recorder, shared->partName, shared->vocabulary);
      shared->source([&](std::string_view piece) {
        if (shared->stopping.load(std::memory_order_relaxed)) throw Stopped{};
        reader.feed(piece);
      });
      reader.finish();
    } catch (const Stopped&) {
      shared->end(nullptr);
      return;
    } catch (...) {
      failure = std::current_exception();
    }
    // The events before a failure are handed over before it. Handing over takes no memory.
    try {
      recorder.flush();
    } catch (const Stopped&) {
      shared->end(nullptr);
      return;
    }
    shared->end(std::move(failure));
  });
}

XmlEventPipeline::~XmlEventPipeline() {
  if (!_thread.joinable()) return;
  _shared->stopping.store(true, std::memory_order_relaxed);
  {
    const std::lock_guard lock(_shared->mutex);
    _shared->stopped = true;
  }
  _shared->changed.notify_all();
  _thread.join();
}

const EventBatch* XmlEventPipeline::_next() {
  std::unique_lock lock(_shared->mutex);
  _shared->changed.wait(lock, [&] { return _shared->replayed < _shared->filled || _shared->ended; });
  if (_shared->replayed == _shared->filled) return nullptr;
  return &_shared->batches[_shared->replayed % batchCount];
}

void XmlEventPipeline::_release(const EventBatch& batch) {
  const char* begin = batch.bytes.get();
  const char* end = begin + batch.size;
  for (OpenElement& open : _open) {
    if (open.name >= begin && open.name < end) {
      open.name = _savedNames.emplace_back(open.name, open.size).data();
    }
  }
  {
    const std::lock_guard lock(_shared->mutex);
    ++_shared->replayed;
  }
  _shared->changed.notify_all();
}

void XmlEventPipeline::_finish() {
  _thread.join();
  if (_shared->failure) std::rethrow_exception(_shared->failure);
}

}  // namespace vellor

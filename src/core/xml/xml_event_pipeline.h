// Reading an XML document on a thread of its own while the calling thread hands its events, in
// document order, to a handler.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/xml/xml_name.h"
#include "core/xml/xml_stream.h"
#include "core/xml/xml_tokenizer.h"

namespace vellor {

namespace xml_impl {

// What an event of a recorded document is.
enum class RecordedEvent : std::uint8_t { start, end, text, cdata, comment, processingInstruction };

// A stretch of recorded events: each a byte for its kind, then its fields, sizes as variable-length
// integers (seven bits a byte, the lowest first), numbers in two bytes.
struct EventBatch {
  std::unique_ptr<char[]> bytes;
  std::size_t capacity = 0;
  std::size_t size = 0;
};

// Reads the fields of recorded events from a batch.
class EventCursor {
 public:
  EventCursor(const char* p, const char* end) : _p(p), _end(end) {}
  [[nodiscard]] bool atEnd() const { return _p == _end; }
  RecordedEvent kind() { return static_cast<RecordedEvent>(*_p++); }
  std::size_t size() {
    const auto first = static_cast<unsigned char>(*_p);
    if (first < 0x80) {
      ++_p;
      return first;
    }
    std::size_t value = 0;
    for (int shift = 0;; shift += 7) {
      const auto byte = static_cast<unsigned char>(*_p++);
      value |= static_cast<std::size_t>(byte & 0x7F) << shift;
      if (byte < 0x80) return value;
    }
  }
  XmlNameId id() {
    XmlNameId value = 0;
    std::memcpy(&value, _p, sizeof value);
    _p += sizeof value;
    return value;
  }
  std::uint8_t byte() { return static_cast<std::uint8_t>(*_p++); }
  std::string_view text(std::size_t size) {
    const std::string_view text(_p, size);
    _p += size;
    return text;
  }

 private:
  const char* _p;
  const char* _end;
};

}  // namespace xml_impl

// Reads an XML document, as XmlStreamParser does, on a thread of its own, while the calling thread
// hands the events to a handler with replay(). The reading thread runs ahead of the handler by a
// bounded stretch of recorded events. Errors keep their order in the document: the events before
// the place where the reading failed are handed over first, so an error the handler raises for one
// of them comes first; then the reader's error is thrown. A handler's error ends the reading.
//
// Attributes reach the handler with their numbers and values only, and only those whose names the
// vocabulary holds: name(i) is empty. Element names come whole.
class XmlEventPipeline {
 public:
  // Hands the document's bytes, in pieces, to `feed`.
  using Source = std::function<void(const std::function<void(std::string_view)>& feed)>;

  // Starts reading the document `source` gives.
  XmlEventPipeline(std::string partName, XmlVocabulary vocabulary, Source source);
  // Ends the reading, where it stands, and waits for its thread.
  ~XmlEventPipeline();
  XmlEventPipeline(const XmlEventPipeline&) = delete;
  XmlEventPipeline& operator=(const XmlEventPipeline&) = delete;

  // Hands every event of the document to `handler` (a type with the members of XmlEventHandler,
  // called directly), in order; then throws the reader's error, if the reading failed.
  template <typename Handler>
  void replay(Handler& handler) {
    while (const xml_impl::EventBatch* batch = _next()) {
      _replay(*batch, handler);
      _release(*batch);
    }
    _finish();
  }

 private:
  class Recorder;
  struct Shared;

  // An open element of the replay, with the name its end tag is handed with. The name stands in
  // the batch of its start tag until that batch is released, then in _savedNames.
  struct OpenElement {
    const char* name;
    std::uint32_t size;
    std::uint32_t localStart;
    XmlNameId id;
    XmlNs ns;
  };

  std::unique_ptr<Shared> _shared;
  std::thread _thread;
  std::vector<OpenElement> _open;
  std::deque<std::string> _savedNames;
  std::vector<XmlAttribute> _attributes;
  std::vector<XmlNameId> _ids;

  // The next batch of events, waiting for it; null after the last.
  const xml_impl::EventBatch* _next();
  // The batch from _next() is replayed: the names of open elements move out of it first.
  void _release(const xml_impl::EventBatch& batch);
  // Waits for the reading thread; throws its error.
  void _finish();

  template <typename Handler>
  void _replay(const xml_impl::EventBatch& batch, Handler& handler) {
    using xml_impl::RecordedEvent;
    xml_impl::EventCursor cursor(batch.bytes.get(), batch.bytes.get() + batch.size);
    while (!cursor.atEnd()) {
      switch (cursor.kind()) {
        case RecordedEvent::start: {
          const XmlNameId id = cursor.id();
          const auto ns = static_cast<XmlNs>(cursor.byte());
          const std::size_t localStart = cursor.size();
          const std::string_view qualified = cursor.text(cursor.size());
          const std::size_t count = cursor.size();
          if (_attributes.size() < count) {
            _attributes.resize(count);
            _ids.resize(count);
          }
          for (std::size_t i = 0; i < count; ++i) {
            _ids[i] = cursor.id();
            _attributes[i].value = cursor.text(cursor.size());
          }
          _open.push_back(OpenElement{qualified.data(), static_cast<std::uint32_t>(qualified.size()),
                                      static_cast<std::uint32_t>(localStart), id, ns});
          handler.startElement(XmlName{qualified, qualified.substr(localStart), ns, id},
                               XmlAttributes(std::span<const XmlAttribute>(_attributes.data(), count),
                                             std::span<const XmlNameId>(_ids.data(), count)));
          break;
        }
        case RecordedEvent::end: {
          const OpenElement open = _open.back();
          const std::string_view qualified(open.name, open.size);
          handler.endElement(XmlName{qualified, qualified.substr(open.localStart), open.ns, open.id});
          _open.pop_back();
          break;
        }
        case RecordedEvent::text:
          handler.text(cursor.text(cursor.size()));
          break;
        case RecordedEvent::cdata:
          handler.cdata(cursor.text(cursor.size()));
          break;
        case RecordedEvent::comment:
          handler.comment(cursor.text(cursor.size()));
          break;
        case RecordedEvent::processingInstruction: {
          const std::string_view target = cursor.text(cursor.size());
          handler.processingInstruction(target, cursor.text(cursor.size()));
          break;
        }
      }
    }
  }
};

}  // namespace vellor

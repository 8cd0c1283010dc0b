// Reading a package part as a stream of XML events, on a second thread when the part is large.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/xml/xml_event_pipeline.h"
#include "core/xml/xml_stream_reader.h"
#include "core/zip/zip_archive.h"

namespace vellor {

// Parts that declare at least this many bytes are read on a thread of their own while the handler
// works on the calling thread; smaller ones gain too little to pay for a thread.
#ifdef VELLOR_PARALLEL_FROM_BYTES
constexpr std::uint64_t parallelPartSize = VELLOR_PARALLEL_FROM_BYTES;
#else
constexpr std::uint64_t parallelPartSize = 4u * 1024 * 1024;
#endif

// Whether readPart reads the member `part` on a thread of its own.
inline bool readsOnItsOwnThread(const ZipArchive& archive, const std::string& part) {
  return archive.declaredSize(part).value_or(0) >= parallelPartSize;
}

// Hands the events of the member `part` to `handler` (a type with the members of XmlEventHandler,
// called directly), named with `vocabulary`. The member must be in the archive. Handlers see only
// the attributes whose names the vocabulary holds, by their numbers (see XmlEventPipeline).
template <typename Handler>
void readPart(const ZipArchive& archive, const std::string& part, const XmlVocabulary& vocabulary,
              Handler& handler) {
  if (readsOnItsOwnThread(archive, part)) {
    XmlEventPipeline pipeline(part, vocabulary,
                              [&archive, part](const auto& feed) { archive.stream(part, feed); });
    pipeline.replay(handler);
    return;
  }
  XmlStreamReader<Handler> parser(handler, part, vocabulary);
  archive.stream(part, [&parser](std::string_view piece) { parser.feed(piece); });
  parser.finish();
}

}  // namespace vellor

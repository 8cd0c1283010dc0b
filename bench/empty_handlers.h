#pragma once

#include <span>
#include <string_view>

#include "core/xml/xml_reader.h"
#include "core/xml/xml_stream.h"

namespace vellor::bench {

// Handlers that take every event and do nothing: what is measured is the reader alone.
class NoHandler final : public XmlEventHandler {
 public:
  void startElement(const XmlName&, const XmlAttributes&) override {}
  void endElement(const XmlName&) override {}
};

class NoTokenHandler : public XmlTokenHandler {
 public:
  void startElement(std::string_view, std::span<const XmlAttribute>) override {}
  void endElement(std::string_view) override {}
};

// Feeds the bytes to a new Reader in pieces of `pieceSize`, as inflated members arrive.
template <typename Reader, typename Handler>
void readInPieces(std::string_view bytes, std::size_t pieceSize) {
  Handler handler;
  Reader reader(handler, "bench.xml");
  for (std::size_t at = 0; at < bytes.size(); at += pieceSize) reader.feed(bytes.substr(at, pieceSize));
  reader.finish();
}

}  // namespace vellor::bench

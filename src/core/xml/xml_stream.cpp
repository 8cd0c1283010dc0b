// The streaming XML parser: byte-order marks, UTF-16 and namespaces over the XML reader.
#include "core/xml/xml_stream.h"

#include <memory>
#include <string>
#include <utility>

#include "core/xml/xml_stream_reader.h"

namespace vellor {

// The reader template over the virtual handler interface, kept out of the header behind a pointer.
struct XmlStreamParser::State : XmlStreamReader<XmlEventHandler> {
  using XmlStreamReader::XmlStreamReader;
};

XmlStreamParser::XmlStreamParser(XmlEventHandler& handler, std::string partName, XmlVocabulary vocabulary)
    : _state(std::make_unique<State>(handler, std::move(partName), vocabulary)) {}

// Defaulted here, where State is complete, so the unique_ptr can delete it.
XmlStreamParser::~XmlStreamParser() = default;

void XmlStreamParser::feed(std::string_view bytes) { _state->feed(bytes); }

void XmlStreamParser::finish() { _state->finish(); }

void parseXml(std::string_view bytes, XmlEventHandler& handler, std::string partName,
              XmlVocabulary vocabulary) {
  XmlStreamParser parser(handler, std::move(partName), vocabulary);
  // One feed of the whole buffer: with at least two bytes, the byte-order check is decided at
  // once.
  parser.feed(bytes);
  // Throws XmlError when the document is incomplete.
  parser.finish();
}

}  // namespace vellor

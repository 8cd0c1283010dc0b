// The streaming XML parser: byte-order marks, UTF-16 and namespaces over the XML reader.
#include "core/xml/xml_stream.h"

#include <memory>
#include <string>
#include <utility>

#include "core/xml/xml_stream_reader.h"

namespace vellor {

std::optional<std::string_view> XmlAttributes::get(const XmlQName& wanted) const {
  for (const XmlAttribute& attribute : _attributes) {
    const std::string_view qualified = attribute.name;
    // Only a name with the wanted local part needs its prefix resolved.
    if (xmlLocalName(qualified) != wanted.local && qualified != wanted.qualified) continue;
    if (_scope->attributeName(qualified).is(wanted)) return attribute.value;
  }
  return std::nullopt;
}

struct XmlStreamParser::State : XmlStreamReader<XmlEventHandler> {
  using XmlStreamReader::XmlStreamReader;
};

XmlStreamParser::XmlStreamParser(XmlEventHandler& handler, std::string partName, XmlNamespaces namespaces)
    : _state(std::make_unique<State>(handler, std::move(partName), namespaces)) {}

XmlStreamParser::~XmlStreamParser() = default;

void XmlStreamParser::feed(std::string_view bytes) { _state->feed(bytes); }

void XmlStreamParser::finish() { _state->finish(); }

void parseXml(std::string_view bytes, XmlEventHandler& handler, std::string partName,
              XmlNamespaces namespaces) {
  XmlStreamParser parser(handler, std::move(partName), namespaces);
  parser.feed(bytes);
  parser.finish();
}

}  // namespace vellor

// The XML reader over a handler whose events are virtual calls: tests, fuzzing and benchmarks
// read tokens through it.
#include "core/xml/xml_reader.h"

#include <memory>
#include <string>
#include <utility>

#include "core/xml/impl/xml_engine.h"

namespace vellor {

struct XmlReader::State : xml_impl::XmlEngine<XmlTokenHandler> {
  using XmlEngine::XmlEngine;
};

XmlReader::XmlReader(XmlTokenHandler& handler, std::string partName)
    : _state(std::make_unique<State>(handler, std::move(partName))) {}

XmlReader::~XmlReader() = default;

void XmlReader::feed(std::string_view bytes) { _state->feed(bytes); }

void XmlReader::finish() { _state->finish(); }

}  // namespace vellor

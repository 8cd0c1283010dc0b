#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/xml/xml_stream.h"

namespace vellor {

// Strict, streaming XML reader of our own, event for event what XmlStreamParser reports: checks
// UTF-8 in the same pass (DecodingError), drops a leading byte-order mark, enforces well-formedness
// (XmlError) and refuses entity declarations; a document type declaration is checked, never applied.
class XmlReader {
 public:
  XmlReader(XmlEventHandler& handler, std::string partName);
  ~XmlReader();
  XmlReader(const XmlReader&) = delete;
  XmlReader& operator=(const XmlReader&) = delete;

  void feed(std::string_view bytes);
  // Ends the document; throws XmlError when it is incomplete.
  void finish();

 private:
  struct State;
  std::unique_ptr<State> _state;
};

}  // namespace vellor

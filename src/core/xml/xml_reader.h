// The strict, streaming XML reader: bytes in, tokens out.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/xml/xml_tokenizer.h"

namespace vellor {

// Strict, streaming XML reader of our own, the tokenizer under XmlStreamParser: checks UTF-8 in the
// same pass (DecodingError), drops a leading byte-order mark and enforces well-formedness (XmlError).
// A document type declaration is skipped, its external subset never read; one with an internal
// subset is refused (XmlError). Names are reported as written.
class XmlReader {
 public:
  XmlReader(XmlTokenHandler& handler, std::string partName);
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

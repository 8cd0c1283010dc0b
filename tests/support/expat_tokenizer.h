#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/xml/xml_tokenizer.h"

namespace vellor::test {

// The XML tokenizer the product used before XmlReader, on expat: the reference that XmlReader is
// checked against in tests and fuzzing. Checks UTF-8 strictly (DecodingError), drops a leading
// byte-order mark, enforces well-formedness (XmlError) and refuses entity declarations. Unlike
// XmlReader it reads a document type's internal subset; it tells whether it met one.
class ExpatTokenizer {
 public:
  ExpatTokenizer(XmlTokenHandler& handler, std::string partName);
  ~ExpatTokenizer();
  ExpatTokenizer(const ExpatTokenizer&) = delete;
  ExpatTokenizer& operator=(const ExpatTokenizer&) = delete;

  void feed(std::string_view bytes);
  // Ends the document; throws XmlError when it is incomplete.
  void finish();
  // True once expat has read the '[' that opens a document type's internal subset.
  [[nodiscard]] bool sawInternalSubset() const;

 private:
  struct State;
  std::unique_ptr<State> _state;
};

}  // namespace vellor::test

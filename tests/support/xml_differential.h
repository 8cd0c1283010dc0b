#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/xml/xml_tokenizer.h"

namespace vellor::test {

// Writes every event as one line, so a whole parse compares as one list.
class XmlEventLog : public XmlTokenHandler {
 public:
  std::vector<std::string> events;

  void startElement(std::string_view name, std::span<const XmlAttribute> attributes) override;
  void endElement(std::string_view name) override;
  void text(std::string_view text) override;
  void cdata(std::string_view text) override;
  void comment(std::string_view text) override;
  void processingInstruction(std::string_view target, std::string_view data) override;
};

// What a reader made of a document: its events, or the kind and text of the error that ended it.
struct XmlOutcome {
  std::vector<std::string> events;
  std::string error;  // empty when the document was accepted, else "XmlError", "DecodingError", ...
  std::string message;
  bool internalSubset = false;  // expat only: it read the opening of a document type's internal subset
};

// Feeds the document in pieces that end at the cut points (ascending, inside the document), then
// finishes; `useReader` picks XmlReader, otherwise the expat tokenizer it replaced.
XmlOutcome readXml(std::string_view bytes, const std::vector<std::size_t>& cuts, bool useReader);

// Empty when XmlReader and the expat tokenizer agree on the document fed in these pieces: both reject it
// with the same kind of error (and the same text for bad UTF-8), or both accept it with the same
// events; or the document has an internal subset, which XmlReader refuses and expat reads. Otherwise
// says how they differ. Other differences kept on purpose are allowed (see the .cpp).
std::string xmlReadersDisagree(std::string_view bytes, const std::vector<std::size_t>& cuts);

// Empty when the document, fed in these pieces, gives a handler the same events (names with their
// numbers, the attributes of the vocabulary) and ends in the same error whether XmlStreamParser
// reads it on the handler's thread or XmlEventPipeline on a thread of its own; otherwise says how
// they differ.
std::string xmlPipelineDisagrees(std::string_view bytes, const std::vector<std::size_t>& cuts);

}  // namespace vellor::test

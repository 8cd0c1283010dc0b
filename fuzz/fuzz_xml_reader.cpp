// XmlReader against the expat tokenizer on the same bytes fed in the same pieces: both must reject
// the document with the same kind of error, or accept it with the same events; a document type
// with an internal subset, which XmlReader refuses and expat reads, is the one difference expected.
// One input in eight is also read through XmlEventPipeline, which must hand a handler what
// XmlStreamParser hands it on the handler's own thread.
// The input is [cut count: 1 byte][cut offsets: 2 bytes each, little endian][document]; offsets
// are taken modulo the document's size. The document tree of small parts is built from the same
// bytes as well: a document it accepts has its root element.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/xml/xml_document.h"
#include "support/xml_differential.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t cutCount = data[0] % 9;
  std::size_t at = 1;
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < cutCount && at + 2 <= size; ++i, at += 2) {
    offsets.push_back(data[at] | (static_cast<std::size_t>(data[at + 1]) << 8));
  }
  if (at > size) at = size;
  const std::string_view document(reinterpret_cast<const char*>(data + at), size - at);
  std::vector<std::size_t> cuts;
  for (const std::size_t offset : offsets) {
    if (!document.empty()) cuts.push_back(offset % document.size());
  }
  std::sort(cuts.begin(), cuts.end());
  std::string difference = vellor::test::xmlReadersDisagree(document, cuts);
  // One input in eight is also read on a thread of its own and replayed, against the parser on the
  // handler's thread.
  if (difference.empty() && (data[0] & 0x70) == 0x70)
    difference = vellor::test::xmlPipelineDisagrees(document, cuts);
  if (!difference.empty()) {
    std::fprintf(stderr, "%s\n", difference.c_str());
    std::abort();
  }
  try {
    const vellor::XmlDocument tree = vellor::XmlDocument::parse(document, "fuzz.xml");
    const vellor::XmlNode& root = tree.rootElement();
    const vellor::XmlNameId first = root.id;
    if (root.firstChildElement(first) != nullptr && root.childElements(first).empty()) std::abort();
    (void)root.descendants(first);
  } catch (const vellor::Error&) {
  }
  return 0;
}

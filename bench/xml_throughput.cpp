// Reads each XML file given with three readers and empty handlers, and prints MB/s for each:
// XmlReader alone, XmlStreamReader (XmlReader with namespaces, over a final handler, as the
// decoders read) and expat alone. The bytes reach each reader in pieces of 256 KiB, as the inflated
// members do. Each figure is the median of VELLOR_BENCH_RUNS runs (default 5; 1 to count
// instructions under callgrind).
// Usage: vellor_xml_throughput FILE...
#include <expat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/xml/xml_stream_reader.h"
#include "empty_handlers.h"

namespace vellor {
namespace {

constexpr std::size_t pieceSize = 256 * 1024;

int runCount() {
  const char* text = std::getenv("VELLOR_BENCH_RUNS");
  const int runs = text != nullptr ? std::atoi(text) : 5;
  return runs > 0 ? runs : 5;
}

using bench::NoHandler;
using bench::NoTokenHandler;

void expatInPieces(std::string_view bytes) {
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetElementHandler(
      parser, [](void*, const XML_Char*, const XML_Char**) {}, [](void*, const XML_Char*) {});
  XML_SetCharacterDataHandler(parser, [](void*, const XML_Char*, int) {});
  bool ok = true;
  for (std::size_t at = 0; ok && at < bytes.size(); at += pieceSize) {
    const std::size_t size = std::min(pieceSize, bytes.size() - at);
    ok = XML_Parse(parser, bytes.data() + at, static_cast<int>(size), XML_FALSE) == XML_STATUS_OK;
  }
  if (ok) ok = XML_Parse(parser, nullptr, 0, XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  if (!ok) throw std::runtime_error("expat refused the document");
}

// The median of the runs, in MB/s.
template <typename Read>
double megabytesPerSecond(std::string_view bytes, Read read) {
  static const int runs = runCount();
  std::vector<double> seconds;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    read(bytes);
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::nth_element(seconds.begin(), seconds.begin() + runs / 2, seconds.end());
  return static_cast<double>(bytes.size()) / 1e6 / seconds[runs / 2];
}

}  // namespace
}  // namespace vellor

int main(int argc, char** argv) {
  using namespace vellor;
  try {
    for (int i = 1; i < argc; ++i) {
      std::ifstream in(argv[i], std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const double reader = megabytesPerSecond(
          bytes, [](std::string_view b) { bench::readInPieces<XmlReader, NoTokenHandler>(b, pieceSize); });
      const double stream = megabytesPerSecond(bytes, [](std::string_view b) {
        bench::readInPieces<XmlStreamReader<NoHandler>, NoHandler>(b, pieceSize);
      });
      const double expat = megabytesPerSecond(bytes, expatInPieces);
      std::printf("%s %zu %.0f %.0f %.0f\n", argv[i], bytes.size(), reader, stream, expat);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "error: %s\n", error.what());
    return 1;
  }
  return 0;
}

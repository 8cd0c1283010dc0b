#include "support/xml_differential.h"

#include <array>
#include <map>
#include <typeinfo>

#include "core/errors.h"
#include "core/xml/xml_event_pipeline.h"
#include "core/xml/xml_reader.h"
#include "core/xml/xml_stream_reader.h"
#include "support/expat_tokenizer.h"

namespace vellor::test {

namespace {

std::string visible(std::string_view bytes) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || u == '\\') {
      out += "\\x";
      out.push_back(hex[u >> 4]);
      out.push_back(hex[u & 0xF]);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

template <typename Reader>
XmlOutcome readWith(std::string_view bytes, const std::vector<std::size_t>& cuts) {
  XmlOutcome outcome;
  XmlEventLog log;
  Reader reader(log, "part.xml");
  try {
    std::size_t at = 0;
    for (const std::size_t cut : cuts) {
      if (cut <= at || cut >= bytes.size()) continue;
      reader.feed(bytes.substr(at, cut - at));
      at = cut;
    }
    reader.feed(bytes.substr(at));
    reader.finish();
    outcome.events = std::move(log.events);
  } catch (const XmlError& e) {
    outcome.error = "XmlError";
    outcome.message = e.what();
  } catch (const DecodingError& e) {
    outcome.error = "DecodingError";
    outcome.message = e.what();
  } catch (const RangeError& e) {
    outcome.error = "RangeError";
    outcome.message = e.what();
  } catch (const std::exception& e) {
    outcome.error = "other";
    outcome.message = e.what();
  }
  if constexpr (requires { reader.sawInternalSubset(); }) outcome.internalSubset = reader.sawInternalSubset();
  return outcome;
}

bool accepts(std::string_view document, bool useReader) {
  return readXml(document, {}, useReader).error.empty();
}

// XmlReader takes name characters from XML 1.0's fifth edition, expat from the older tables of
// its first four; where the two disagree on a character, only one of them accepts a name with it.
bool namesAgreeOn(std::string_view character) {
  static std::map<std::string, bool> known;
  const auto found = known.find(std::string(character));
  if (found != known.end()) return found->second;
  bool agree = true;
  for (const std::string& document :
       {"<" + std::string(character) + "/>", "<a" + std::string(character) + "/>"}) {
    agree = agree && accepts(document, true) == accepts(document, false);
  }
  known.emplace(character, agree);
  return agree;
}

// The document with each character the two disagree on in names replaced by one of the same length
// that both take as a name character (e with acute accent, a CJK ideograph) or, for four bytes,
// that neither does (U+F0000); everywhere else the replacement reads the same.
std::string withNameCharactersBothAgreeOn(std::string_view bytes) {
  std::string out(bytes);
  for (std::size_t i = 0; i < out.size();) {
    const auto lead = static_cast<unsigned char>(out[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length > 1 && i + length <= out.size() && !namesAgreeOn(std::string_view(out).substr(i, length))) {
      static constexpr std::string_view replacements[] = {"\xC3\xA9", "\xE4\xB8\xAD", "\xF3\xB0\x80\x80"};
      out.replace(i, length, replacements[length - 2]);
    }
    i += length;
  }
  return out;
}

std::string describe(const XmlOutcome& outcome) {
  if (!outcome.error.empty()) return outcome.error + ": " + outcome.message;
  std::string all;
  for (const std::string& event : outcome.events) all += "  " + visible(event) + "\n";
  return "accepted:\n" + all;
}

// A vocabulary of a few short names, in no namespace and in one of a table, as fuzzed documents
// hold them.
constexpr XmlNs fuzzNs{firstTableNs};
constexpr std::array<XmlNamespaceUri, 1> fuzzUris{{{"u", fuzzNs}}};
constexpr std::array fuzzNames = {
    xmlElementName(1, XmlNs::none, "a"),   xmlElementName(2, fuzzNs, "r:a"),
    xmlElementName(3, XmlNs::none, "x"),   xmlElementName(4, XmlNs::none, "e"),
    xmlAttributeName(1, XmlNs::none, "a"), xmlAttributeName(2, XmlNs::none, "b"),
    xmlAttributeName(3, fuzzNs, "r:v"),
};
constexpr XmlVocabulary fuzzVocabulary{XmlNamespaces{fuzzUris}, fuzzNames};

// Every event as one line, the attributes the vocabulary holds by their numbers.
class NumberedLog final {
 public:
  std::vector<std::string> events;
  void startElement(const XmlName& name, const XmlAttributes& attributes) {
    std::string line = "start " + std::string(name.qualified) + " " + std::string(name.local) + " " +
                       std::to_string(name.id) + "/" + std::to_string(static_cast<int>(name.ns));
    for (std::size_t i = 0; i < attributes.size(); ++i) {
      if (attributes.id(i) == xmlOtherName) continue;
      line += " " + std::to_string(attributes.id(i)) + "=[" + std::string(attributes.value(i)) + "]";
    }
    events.push_back(std::move(line));
  }
  void endElement(const XmlName& name) {
    events.push_back("end " + std::string(name.qualified) + " " + std::to_string(name.id));
  }
  void text(std::string_view text) { events.push_back("text [" + std::string(text) + "]"); }
  void cdata(std::string_view text) { events.push_back("cdata [" + std::string(text) + "]"); }
  void comment(std::string_view text) { events.push_back("comment [" + std::string(text) + "]"); }
  void processingInstruction(std::string_view target, std::string_view data) {
    events.push_back("pi " + std::string(target) + " [" + std::string(data) + "]");
  }
};

// The pieces of the document between the cut points.
std::vector<std::string_view> piecesOf(std::string_view bytes, const std::vector<std::size_t>& cuts) {
  std::vector<std::string_view> pieces;
  std::size_t at = 0;
  for (const std::size_t cut : cuts) {
    if (cut <= at || cut >= bytes.size()) continue;
    pieces.push_back(bytes.substr(at, cut - at));
    at = cut;
  }
  pieces.push_back(bytes.substr(at));
  return pieces;
}

template <typename Read>
XmlOutcome numberedOutcome(Read read) {
  XmlOutcome outcome;
  NumberedLog log;
  try {
    read(log);
  } catch (const Error& e) {
    outcome.error = typeid(e).name();
    outcome.message = e.what();
  }
  outcome.events = std::move(log.events);
  return outcome;
}

}  // namespace

void XmlEventLog::startElement(std::string_view name, std::span<const XmlAttribute> attributes) {
  std::string line = "start " + std::string(name);
  for (const XmlAttribute& attribute : attributes) {
    line.append(" ").append(attribute.name).append("=[").append(attribute.value).append("]");
  }
  events.push_back(line);
}

void XmlEventLog::endElement(std::string_view name) { events.push_back("end " + std::string(name)); }

void XmlEventLog::text(std::string_view text) { events.push_back("text [" + std::string(text) + "]"); }

void XmlEventLog::cdata(std::string_view text) { events.push_back("cdata [" + std::string(text) + "]"); }

void XmlEventLog::comment(std::string_view text) { events.push_back("comment [" + std::string(text) + "]"); }

void XmlEventLog::processingInstruction(std::string_view target, std::string_view data) {
  events.push_back("pi " + std::string(target) + " [" + std::string(data) + "]");
}

XmlOutcome readXml(std::string_view bytes, const std::vector<std::size_t>& cuts, bool useReader) {
  return useReader ? readWith<XmlReader>(bytes, cuts) : readWith<test::ExpatTokenizer>(bytes, cuts);
}

std::string xmlReadersDisagree(std::string_view bytes, const std::vector<std::size_t>& cuts) {
  const XmlOutcome ours = readXml(bytes, cuts, true);
  const XmlOutcome expat = readXml(bytes, cuts, false);
  bool same = ours.error == expat.error;
  if (same && ours.error.empty()) same = ours.events == expat.events;
  if (same && ours.error == "DecodingError") same = ours.message == expat.message;
  // The difference on purpose: a document type with an internal subset, which expat reads on, is
  // refused by XmlReader where it opens, and only there.
  const bool refused =
      ours.error == "XmlError" && ours.message == "document type declarations are not allowed in 'part.xml'";
  if (expat.internalSubset || refused) same = expat.internalSubset && refused;
  if (same) return {};
  // Expat reads a document whose first two bytes hold a NUL as UTF-16; XmlReader refuses the NUL.
  const std::string_view afterMark = bytes.substr(bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0);
  if (afterMark.substr(0, 2).find('\0') != std::string_view::npos && ours.error == "XmlError") return {};
  // Name characters of the fifth edition: once one of them refuses such a name, the other may read
  // on and find another error later. With those characters replaced, the two must agree.
  const std::string replaced = withNameCharactersBothAgreeOn(bytes);
  if (replaced != bytes) {
    const std::string difference = xmlReadersDisagree(replaced, cuts);
    if (difference.empty()) return {};
    return "with name characters replaced: " + difference;
  }
  return "document [" + visible(bytes) + "]\nXmlReader: " + describe(ours) + "\nexpat: " + describe(expat) +
         (expat.internalSubset ? " (after an internal subset)" : "");
}

}  // namespace vellor::test

namespace vellor::test {

std::string xmlPipelineDisagrees(std::string_view bytes, const std::vector<std::size_t>& cuts) {
  const std::vector<std::string_view> pieces = piecesOf(bytes, cuts);
  const XmlOutcome direct = numberedOutcome([&](NumberedLog& log) {
    XmlStreamReader<NumberedLog> reader(log, "part.xml", fuzzVocabulary);
    for (const std::string_view piece : pieces) reader.feed(piece);
    reader.finish();
  });
  const XmlOutcome replayed = numberedOutcome([&](NumberedLog& log) {
    XmlEventPipeline pipeline("part.xml", fuzzVocabulary,
                              [&](const std::function<void(std::string_view)>& feed) {
                                for (const std::string_view piece : pieces) feed(piece);
                              });
    pipeline.replay(log);
  });
  if (direct.events == replayed.events && direct.error == replayed.error &&
      direct.message == replayed.message) {
    return {};
  }
  return "document [" + visible(bytes) + "]\non its thread: " + describe(direct) +
         "\nreplayed: " + describe(replayed);
}

}  // namespace vellor::test

/*
 * Checks that XmlEventPipeline gives a handler the same events, in the same order, and the same
 * first error as an XmlStreamReader run directly on the same pieces. EventLog turns each event
 * into a line. direct and replayed each collect those lines and the message of any Error, and the
 * tests compare the two across documents, names and piece sizes. A small vocabulary gives one
 * namespace, two element names and two attribute names, so the logs show which names get numbers.
 * Further tests stop the handler, fail the source and drop an unreplayed pipeline, checking that
 * reading stops.
 */
#include "core/xml/xml_event_pipeline.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/xml/xml_stream_reader.h"

namespace vellor {
namespace {

using ::testing::ElementsAre;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

constexpr XmlNs tableNs{firstTableNs};
constexpr std::array<XmlNamespaceUri, 1> uris{{{"urn:t", tableNs}}};
constexpr XmlNameId rowName = 1;
constexpr XmlNameId cellName = 2;
constexpr XmlNameId refName = 1;
constexpr XmlNameId typeName = 2;
// r is named only without a namespace and type only in the table namespace, so t:r in the
// attribute test gets no number.
constexpr std::array names = {
    xmlElementName(rowName, tableNs, "t:row"),
    xmlElementName(cellName, XmlNs::none, "c"),
    xmlAttributeName(refName, XmlNs::none, "r"),
    xmlAttributeName(typeName, tableNs, "t:type"),
};
constexpr XmlVocabulary vocabulary{XmlNamespaces{uris}, names};

// Writes every event as one line, attributes by their numbers: what a handler may rely on whether
// the document is read on its thread or on another.
class EventLog final {
 public:
  std::vector<std::string> events;
  // Throws once this many events are logged.
  std::size_t failAt = 0;

  void startElement(const XmlName& name, const XmlAttributes& attributes) {
    std::string line = "start " + std::string(name.qualified) + " " + std::string(name.local) + " " +
                       std::to_string(name.id) + "/" + std::to_string(static_cast<int>(name.ns));
    for (std::size_t i = 0; i < attributes.size(); ++i) {
      // Attributes outside the vocabulary are skipped, so the x attribute in manyRows never
      // appears in the log.
      if (attributes.id(i) == xmlOtherName) continue;
      line += " " + std::to_string(attributes.id(i)) + "=[" + std::string(attributes.value(i)) + "]";
    }
    _add(line);
  }
  void endElement(const XmlName& name) {
    _add("end " + std::string(name.qualified) + " " + std::string(name.local) + " " +
         std::to_string(name.id));
  }
  void text(std::string_view text) {
    // Only the first 40 bytes are kept, which keeps the 3,000,000-byte case small, while the size
    // still records the full length.
    _add("text " + std::to_string(text.size()) + " [" + std::string(text.substr(0, 40)) + "]");
  }
  void cdata(std::string_view text) { _add("cdata [" + std::string(text) + "]"); }
  void comment(std::string_view text) { _add("comment [" + std::string(text) + "]"); }
  void processingInstruction(std::string_view target, std::string_view data) {
    _add("pi " + std::string(target) + " [" + std::string(data) + "]");
  }

 private:
  void _add(std::string line) {
    // failAt counts from 1, so failAt 1 throws at the first event and 0 never throws. The failing
    // event is not logged, so the log keeps failAt - 1 lines.
    if (failAt != 0 && events.size() + 1 == failAt) throw MissingValueError("handler stops at " + line);
    events.push_back(std::move(line));
  }
};

// The document handed over in pieces of `pieceSize`.
XmlEventPipeline::Source piecesOf(const std::string& document, std::size_t pieceSize) {
  // The lambda holds a reference to document, so the string must outlive the source. The last
  // piece may be shorter than pieceSize.
  return [&document, pieceSize](const std::function<void(std::string_view)>& feed) {
    for (std::size_t at = 0; at < document.size(); at += pieceSize)
      feed(std::string_view(document).substr(at, pieceSize));
  };
}

struct Outcome {
  std::vector<std::string> events;
  std::string error;
};

Outcome direct(const std::string& document, std::size_t pieceSize, std::size_t failAt = 0) {
  EventLog log;
  log.failAt = failAt;
  Outcome outcome;
  try {
    XmlStreamReader<EventLog> reader(log, "part.xml", vocabulary);
    piecesOf(document, pieceSize)([&](std::string_view piece) { reader.feed(piece); });
    reader.finish();
  } catch (const Error& error) {
    outcome.error = error.what();
  }
  // Events logged before a throw are kept, so the tests can compare how far each path got.
  outcome.events = std::move(log.events);
  return outcome;
}

Outcome replayed(const std::string& document, std::size_t pieceSize, std::size_t failAt = 0) {
  EventLog log;
  log.failAt = failAt;
  Outcome outcome;
  try {
    XmlEventPipeline pipeline("part.xml", vocabulary, piecesOf(document, pieceSize));
    pipeline.replay(log);
  } catch (const Error& error) {
    outcome.error = error.what();
  }
  outcome.events = std::move(log.events);
  return outcome;
}

std::string manyRows(std::size_t rows) {
  std::string document = "<t:sheet xmlns:t='urn:t'>";
  for (std::size_t i = 0; i < rows; ++i) {
    // Each row yields nine events: row start, cell start, text, cell end, comment, instruction,
    // CDATA, row end and the newline text.
    document += "<t:row r='" + std::to_string(i + 1) + "' x='ignored'><c r='A" + std::to_string(i + 1) +
                "' t:type='n'>" + std::to_string(i) + "</c><!-- c --><?p d?><![CDATA[<" + std::to_string(i) +
                ">]]></t:row>\n";
  }
  return document + "</t:sheet>";
}

TEST(XmlEventPipeline, handsOverTheEventsOfTheParserInTheirOrder) {
  struct Case {
    const char* rule;
    std::string document;
  };
  const Case cases[] = {
      {"every kind of node",
       "<?xml version='1.0'?><!--before--><t:sheet xmlns:t='urn:t'><t:row r='1' t:type='s' other='x'>"
       "a &amp; b<c r='A1'/><x:c xmlns:x='urn:t'/><![CDATA[raw]]><!--in--><?target some data?></t:row>"
       "<t:row xmlns:t='urn:other' r='2'/></t:sheet>"},
      {"many batches", manyRows(40'000)},
      {"a text larger than a batch",
       "<t:row xmlns:t='urn:t'>" + std::string(3'000'000, 'x') + "<c/></t:row>"},
      {"an element name longer than any cached one",
       "<a" + std::string(300, 'b') + " r='1'><c r='2'>x</c></a" + std::string(300, 'b') + ">"},
  };
  for (const Case& c : cases) {
    // Seven-byte pieces cut through names, entities and markers, while the full size hands over
    // the document as one piece.
    for (std::size_t pieceSize : {std::size_t{7}, std::size_t{65'536}, c.document.size()}) {
      SCOPED_TRACE(std::string(c.rule) + ", pieces of " + std::to_string(pieceSize));
      const Outcome expected = direct(c.document, pieceSize);
      ASSERT_EQ(expected.error, "");
      const Outcome outcome = replayed(c.document, pieceSize);
      EXPECT_EQ(outcome.error, "");
      EXPECT_TRUE(outcome.events == expected.events)
          << outcome.events.size() << " events, expected " << expected.events.size();
    }
  }
}

TEST(XmlEventPipeline, attributesComeWithTheirNumbersAndOnlyThoseOfTheVocabulary) {
  struct Attributes final {
    std::vector<std::string> seen;
    void startElement(const XmlName&, const XmlAttributes& attributes) {
      for (std::size_t i = 0; i < attributes.size(); ++i) {
        seen.push_back(std::string(attributes.name(i)) + ":" + std::to_string(attributes.id(i)) + "=" +
                       std::string(attributes.value(i)));
      }
    }
    void endElement(const XmlName&) {}
    void text(std::string_view) {}
    void cdata(std::string_view) {}
    void comment(std::string_view) {}
    void processingInstruction(std::string_view, std::string_view) {}
  } handler;
  const std::string document = "<t:row xmlns:t='urn:t' a='1' r='2' t:type='3' t:r='4'/>";
  XmlEventPipeline pipeline("part.xml", vocabulary, piecesOf(document, document.size()));
  pipeline.replay(handler);
  // Only r and t:type carry vocabulary numbers, so a and t:r are not handed over.
  EXPECT_THAT(handler.seen, ElementsAre(":1=2", ":2=3"));
}

TEST(XmlEventPipeline, errorsComeInDocumentOrder) {
  const std::string broken = manyRows(20'000) + "<oops";
  const std::string good = manyRows(20'000);
  struct Case {
    const char* rule;
    const std::string& document;
    std::size_t failAt;  // the handler's failing event, 0 for none
  };
  // At nine events per row, 20,000 rows give over 180,000 events, so failures at 50,000 and 90,000
  // fall inside the rows, before the unclosed element at the end. Each case must end in an error.
  const Case cases[] = {
      {"the reader's error after every event before it", broken, 0},
      {"the handler's error before the reader's", broken, 50'000},
      {"the handler's error at the first event", broken, 1},
      {"the handler's error in a document without one", good, 90'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    const Outcome expected = direct(c.document, 65'536, c.failAt);
    ASSERT_NE(expected.error, "");
    const Outcome outcome = replayed(c.document, 65'536, c.failAt);
    EXPECT_EQ(outcome.error, expected.error);
    EXPECT_TRUE(outcome.events == expected.events);
  }
  // A failure of the source, after the pieces before it.
  EventLog log;
  XmlEventPipeline pipeline("part.xml", vocabulary, [&](const std::function<void(std::string_view)>& feed) {
    feed("<t:sheet xmlns:t='urn:t'><c r='1'>");
    throw FormatError("damaged archive: checksum mismatch in 'part.xml'");
  });
  EXPECT_THAT([&] { pipeline.replay(log); },
              ThrowsMessage<FormatError>(StrEq("damaged archive: checksum mismatch in 'part.xml'")));
  // The events of the piece fed before the failure are still delivered. t:sheet is not in the
  // vocabulary, so it gets number 0.
  EXPECT_THAT(log.events, ElementsAre("start t:sheet sheet 0/4", "start c c 2/0 1=[1]"));
}

TEST(XmlEventPipeline, theReadingStopsWhenTheHandlersSideEnds) {
  const std::string document = manyRows(400'000);
  std::atomic<std::size_t> fed{0};
  const auto counting = [&](const std::function<void(std::string_view)>& feed) {
    for (std::size_t at = 0; at < document.size(); at += 65'536) {
      // Counted in whole 65,536-byte steps before each feed. The count is atomic because the
      // source may run on another thread than the test.
      fed += 65'536;
      feed(std::string_view(document).substr(at, 65'536));
    }
  };
  {
    EventLog log;
    // The tenth event is the newline text after the first row (sheet start, the row's eight
    // events, then that text), so the handler throws there.
    log.failAt = 10;
    XmlEventPipeline pipeline("part.xml", vocabulary, counting);
    EXPECT_THAT([&] { pipeline.replay(log); },
                ThrowsMessage<MissingValueError>(StrEq("handler stops at text 1 [\n]")));
  }
  // The reading ran ahead by a bounded stretch, not to the end of the document.
  EXPECT_LT(fed.load(), document.size() / 2);
  fed = 0;
  { XmlEventPipeline unreplayed("part.xml", vocabulary, counting); }
  EXPECT_LT(fed.load(), document.size() / 2);
}

}  // namespace
}  // namespace vellor

/*
 * Tests XmlStreamParser, parseXml and the XmlDocument tree built from a parse. EventLog turns each
 * callback into one line in the format the reader tests use, and eventsOf feeds a parser whole or
 * in fixed pieces before finish, so a parse compares as a list. The XmlStream tests cover line
 * ends, encodings including UTF-16, errors, limits and deep nesting; the XmlDocument tests walk
 * the tree by name number. Two tests show an XmlVocabulary turning names into numbers through the
 * namespace bindings in scope, with names in no namespace or an unbound prefix matched as written.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/xml/xml_document.h"
#include "core/xml/xml_stream.h"

namespace vellor {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// A name matched only as written.
// Element names in no namespace, numbered from 1 in this order: they match as written.
enum PlainName : XmlNameId { nameA = 1, nameS, nameXs, nameT, nameW, nameMissing };
// Each entry carries the enum constant of its name, and "missing" occurs in no document, so
// lookups that find nothing can be checked.
constexpr std::array plainNames = {
    xmlElementName(nameA, XmlNs::none, "a"),    xmlElementName(nameS, XmlNs::none, "s"),
    xmlElementName(nameXs, XmlNs::none, "x:s"), xmlElementName(nameT, XmlNs::none, "t"),
    xmlElementName(nameW, XmlNs::none, "w"),    xmlElementName(nameMissing, XmlNs::none, "missing"),
};
// With an empty namespace table names match only as written, so "x:s" is a name of its own, apart
// from "s".
constexpr XmlVocabulary plainVocabulary{XmlNamespaces{}, plainNames};

// Writes every event as one line, so a whole parse compares as one list.
class EventLog : public XmlEventHandler {
 public:
  std::vector<std::string> events;

  // Each attribute is written as name=[value] in the order given; namespace declarations are among
  // them, as "xmlns:r=[urn:r]" in the expected lists shows.
  void startElement(const XmlName& name, const XmlAttributes& attributes) override {
    std::string line = "start " + std::string(name.qualified);
    for (std::size_t i = 0; i < attributes.size(); ++i) {
      line.append(" ").append(attributes.name(i)).append("=[").append(attributes.value(i)).append("]");
    }
    events.push_back(line);
  }
  void endElement(const XmlName& name) override { events.push_back("end " + std::string(name.qualified)); }
  void text(std::string_view text) override { events.push_back("text [" + std::string(text) + "]"); }
  void cdata(std::string_view text) override { events.push_back("cdata [" + std::string(text) + "]"); }
  void comment(std::string_view text) override { events.push_back("comment [" + std::string(text) + "]"); }
  void processingInstruction(std::string_view target, std::string_view data) override {
    events.push_back("pi " + std::string(target) + " [" + std::string(data) + "]");
  }
};

// pieceSize 0 feeds whole, any other size gives pieces of that size with a shorter last one;
// finish raises errors only the end of input reveals.
std::vector<std::string> eventsOf(std::string_view bytes, std::size_t pieceSize = 0) {
  EventLog log;
  XmlStreamParser parser(log, "part.xml");
  if (pieceSize == 0) {
    parser.feed(bytes);
  } else {
    for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
      parser.feed(bytes.substr(at, pieceSize));
    }
  }
  parser.finish();
  return log.events;
}

// Ends at the root's end tag, so every node the document test expects is a child of the document
// node or of the root.
const char* const mixedDocument =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!-- before -->"
    "<r:root xmlns:r=\"urn:r\" a=\"1 &amp; 2\" b='&#x41;'>\n"
    "  <x>a &lt;b&gt; &#233; &quot;c&apos;</x>"
    "<![CDATA[<raw> &amp;]]>"
    "<?target some data?>"
    "<!--inside-->"
    "<empty/>tail</r:root>";

TEST(XmlStream, reportsEveryKindOfNodeWithTextCoalesced) {
  // Nothing comes from the mark or the declaration, and references merge with the text around them
  // into one event.
  const std::vector<std::string> expected = {
      "comment [ before ]",
      "start r:root xmlns:r=[urn:r] a=[1 & 2] b=[A]",
      "text [\n  ]",
      "start x",
      "text [a <b> \xC3\xA9 \"c']",  // e with acute accent
      "end x",
      "cdata [<raw> &amp;]",
      "pi target [some data]",
      "comment [inside]",
      "start empty",
      "end empty",
      "text [tail]",
      "end r:root",
  };
  // Whole, and in pieces that split references, line ends and the byte-order mark.
  for (std::size_t pieceSize : {0, 1, 2, 3, 7}) {
    SCOPED_TRACE("pieces of " + std::to_string(pieceSize));
    EXPECT_THAT(eventsOf(mixedDocument, pieceSize), ElementsAreArray(expected));
  }
}

TEST(XmlStream, keepsALiteralCarriageReturnInText) {
  struct Case {
    const char* rule;
    const char* document;
    std::vector<std::string> events;
  };
  // Only text and CDATA keep CR as written; in attribute values each CR LF, CR or LF becomes a
  // space, in comments LF, and inside tags it is whitespace.
  const Case cases[] = {
      {"CR LF stays CR LF", "<a>a\r\nb</a>", {"start a", "text [a\r\nb]", "end a"}},
      {"a lone CR stays", "<a>a\rb\r</a>", {"start a", "text [a\rb\r]", "end a"}},
      {"LF stays", "<a>\na\n</a>", {"start a", "text [\na\n]", "end a"}},
      {"LF CR is two line ends", "<a>\n\r</a>", {"start a", "text [\n\r]", "end a"}},
      {"references give the characters", "<a>&#13;&#10;&#xD;</a>", {"start a", "text [\r\n\r]", "end a"}},
      {"a CDATA section keeps its CR",
       "<a><![CDATA[x\r\ny\rz]]></a>",
       {"start a", "cdata [x\r\ny\rz]", "end a"}},
      {"attribute values are normalised", "<a v=\"x\r\ny\rz\"/>", {"start a v=[x y z]", "end a"}},
      {"a comment is normalised", "<a><!--x\r\ny\rz--></a>", {"start a", "comment [x\ny\nz]", "end a"}},
      {"line ends inside tags are no text", "<a\r\nv='1'\r>x</a\r>", {"start a v=[1]", "text [x]", "end a"}},
  };
  for (const Case& c : cases) {
    for (std::size_t pieceSize : {0, 1}) {
      SCOPED_TRACE(std::string(c.rule) + ", pieces of " + std::to_string(pieceSize));
      EXPECT_THAT(eventsOf(c.document, pieceSize), ElementsAreArray(c.events));
    }
  }
}

TEST(XmlStream, theDocumentCannotSwitchTheEncoding) {
  // The declaration names Latin-1, yet the two bytes still read as UTF-8 and come out unchanged.
  EXPECT_THAT(eventsOf("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xC3\xA9</a>"),
              ElementsAre("start a", "text [\xC3\xA9]", "end a"));  // e with acute accent
}

TEST(XmlStream, malformedDocumentsAreXmlErrors) {
  struct Case {
    const char* rule;
    const char* document;
    const char* message;
  };
  // "<a><b/>" is 7 bytes and its missing end is found at column 8, one past the end; the
  // billion-laughs document gets the same document-type message as a single declaration.
  const Case cases[] = {
      {"mismatched tag", "<a>\n  <b></a>", "XML error in 'part.xml' at line 2, column 8: mismatched tag"},
      {"no element", "", "XML error in 'part.xml' at line 1, column 1: no element found"},
      {"only a comment", "<!-- x -->", "XML error in 'part.xml' at line 1, column 11: no element found"},
      {"unclosed element", "<a><b/>", "XML error in 'part.xml' at line 1, column 8: no element found"},
      {"two root elements", "<a/><b/>",
       "XML error in 'part.xml' at line 1, column 5: junk after document element"},
      {"text after the root", "<a/>x",
       "XML error in 'part.xml' at line 1, column 5: junk after document element"},
      {"undefined entity", "<a>&nbsp;</a>", "XML error in 'part.xml' at line 1, column 4: undefined entity"},
      {"bare ampersand", "<a>x & y</a>",
       "XML error in 'part.xml' at line 1, column 7: not well-formed (invalid token)"},
      {"control character", "<a>\x01</a>",
       "XML error in 'part.xml' at line 1, column 4: not well-formed (invalid token)"},
      {"reference to a control character", "<a>&#1;</a>",
       "XML error in 'part.xml' at line 1, column 4: reference to invalid character number"},
      {"duplicate attribute", "<a x='1' x='2'/>",
       "XML error in 'part.xml' at line 1, column 10: duplicate attribute"},
      {"entity declaration", "<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>",
       "document type declarations are not allowed in 'part.xml'"},
      {"billion laughs",
       "<!DOCTYPE l [<!ENTITY l0 'ha'><!ENTITY l1 '&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;'>]><l>&l1;</l>",
       "document type declarations are not allowed in 'part.xml'"},
      {"parameter entity declaration", "<!DOCTYPE a [<!ENTITY % p 'x'>]><a/>",
       "document type declarations are not allowed in 'part.xml'"},
      {"entity of an external DTD that is never read", "<!DOCTYPE a SYSTEM \"a.dtd\"><a>&e;</a>",
       "XML error in 'part.xml' at line 1, column 31: undefined entity"},
  };
  for (const Case& c : cases) {
    for (std::size_t pieceSize : {0, 1}) {
      SCOPED_TRACE(std::string(c.rule) + ", pieces of " + std::to_string(pieceSize));
      EXPECT_THAT([&] { eventsOf(c.document, pieceSize); }, ThrowsMessage<XmlError>(StrEq(c.message)));
    }
  }
}

TEST(XmlStream, malformedUtf8IsADecodingErrorEvenWhereTheXmlIsAlsoBroken) {
  struct Case {
    const char* rule;
    const char* document;
  };
  const Case cases[] = {
      {"a lone continuation byte", "<a>\x80</a>"},
      {"an overlong form", "<a>\xC0\xAF</a>"},
      {"a surrogate", "<a>\xED\xA0\x80</a>"},
      {"latin-1 under a latin-1 declaration", "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>"},
      {"a sequence cut off at the end", "<a/>\xE2\x82"},
  };
  for (const Case& c : cases) {
    for (std::size_t pieceSize : {0, 1}) {
      SCOPED_TRACE(std::string(c.rule) + ", pieces of " + std::to_string(pieceSize));
      // Only the prefix of the message is checked, so byte offsets are not pinned for this parser.
      EXPECT_THAT([&] { eventsOf(c.document, pieceSize); },
                  ThrowsMessage<DecodingError>(StartsWith("Invalid UTF-8 in 'part.xml'")));
    }
  }
  // A document held whole is checked before it is parsed; a stream only as far as it has come.
  EventLog log;
  // The mismatched tag comes before the bad byte, yet parseXml raises DecodingError.
  EXPECT_THAT([&] { parseXml("<a></b>\xFF", log, "part.xml"); },
              ThrowsMessage<DecodingError>(StartsWith("Invalid UTF-8 in 'part.xml'")));
}

TEST(XmlStream, anErrorOfTheHandlerPassesUnchanged) {
  struct Refusing : XmlEventHandler {
    // Throws at the first start, before any element ends; a StateError would mean an end was
    // reported first, and the MissingValueError must arrive as thrown.
    void startElement(const XmlName& name, const XmlAttributes&) override {
      if (name.qualified == "bad") {
        throw MissingValueError("no 'r' on row");
      }
    }
    void endElement(const XmlName&) override { throw StateError("not reached"); }
  } handler;
  EXPECT_THAT([&] { parseXml("<bad><x/></bad>", handler, "part.xml"); },
              ThrowsMessage<MissingValueError>(StrEq("no 'r' on row")));
}

TEST(XmlStream, aTextNodeBeyondTheLimitIsARangeError) {
  EventLog log;
  XmlStreamParser parser(log, "big.xml");
  parser.feed("<a>");
  const std::string piece(1024 * 1024, 'x');
  EXPECT_THAT(
      [&] {
        // Pieces of 1 MiB until the total passes maxXmlTextSize; a parse that never throws lets
        // the lambda return and fails the check.
        for (std::size_t fed = 0; fed <= maxXmlTextSize; fed += piece.size()) {
          parser.feed(piece);
        }
      },
      ThrowsMessage<RangeError>(StrEq("text in 'big.xml' is larger than the limit of 67108864 bytes")));
}

TEST(XmlStream, anUnfinishedTagBeyondTheLimitIsARangeError) {
  EventLog log;
  XmlStreamParser parser(log, "big.xml");
  parser.feed("<a><b v='");
  const std::string piece(1024 * 1024, 'x');
  EXPECT_THAT(
      [&] {
        for (std::size_t fed = 0; fed <= maxXmlTextSize; fed += piece.size()) {
          parser.feed(piece);
        }
      },
      ThrowsMessage<RangeError>(StrEq("markup in 'big.xml' is larger than the limit of 67108864 bytes")));
}

// depth nested "a" elements around one "x": 3 bytes per start tag and 4 per end tag, 7 × depth + 1
// bytes in all, of which reserve covers the tags.
std::string nested(std::size_t depth) {
  std::string document;
  document.reserve(depth * 7);
  for (std::size_t i = 0; i < depth; ++i) {
    document += "<a>";
  }
  document += "x";
  for (std::size_t i = 0; i < depth; ++i) {
    document += "</a>";
  }
  return document;
}

TEST(XmlStream, millionNestedElementsParseWithoutRecursion) {
  struct DepthCounter : XmlEventHandler {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    std::string content;
    void startElement(const XmlName&, const XmlAttributes&) override { deepest = std::max(deepest, ++depth); }
    void endElement(const XmlName&) override { --depth; }
    void text(std::string_view text) override { content += text; }
  } counter;
  parseXml(nested(1'000'000), counter, "deep.xml");
  EXPECT_EQ(counter.deepest, 1'000'000u);
  EXPECT_EQ(counter.depth, 0u);
  EXPECT_EQ(counter.content, "x");
}

TEST(XmlDocument, millionNestedElementsBuildAndWalkWithoutRecursion) {
  // descendants gives elements in document order from the root down, so front is the root and back
  // the innermost element.
  const XmlDocument document = XmlDocument::parse(nested(1'000'000), "deep.xml", plainVocabulary);
  const std::vector<const XmlNode*> all = document.document().descendants(nameA);
  ASSERT_EQ(all.size(), 1'000'000u);
  EXPECT_EQ(all.front(), &document.rootElement());
  ASSERT_EQ(all.back()->children.size(), 1u);
  EXPECT_EQ(all.back()->children.front()->text, "x");
  // The innermost element's parent is the one just before it in the list, the element enclosing
  // it.
  EXPECT_EQ(all.back()->parent, all[all.size() - 2]);
}

// Kind, name and text of each child node of an element, one line each.
std::vector<std::string> childLines(const XmlNode& element) {
  // Indexed by the integer value of the node kind, so kinds 0 to 4 must be element, text, cdata,
  // comment and pi in that order.
  static const char* const kinds[] = {"element", "text", "cdata", "comment", "pi"};
  std::vector<std::string> lines;
  for (const XmlNode* child : element.children) {
    EXPECT_EQ(child->parent, &element);
    // The expected lines show elements with empty text and other nodes with empty names, hence the
    // double space in "text  [tail]".
    lines.push_back(std::string(kinds[static_cast<int>(child->kind)]) + " " + child->name + " [" +
                    child->text + "]");
  }
  return lines;
}

TEST(XmlDocument, keepsEveryNodeKindInDocumentOrder) {
  const XmlDocument document = XmlDocument::parse(mixedDocument, "part.xml");
  const XmlNode& root = document.rootElement();
  EXPECT_EQ(root.name, "r:root");
  // The document node holds the comment before the root and the root itself; the mark and the
  // declaration leave no node.
  EXPECT_THAT(childLines(document.document()), ElementsAre("comment  [ before ]", "element r:root []"));
  EXPECT_THAT(childLines(root),
              ElementsAre("text  [\n  ]", "element x []", "cdata  [<raw> &amp;]", "pi target [some data]",
                          "comment  [inside]", "element empty []", "text  [tail]"));
  EXPECT_EQ(root.attribute("a"), "1 & 2");
  // Attribute names match exactly: "A" finds nothing where "a" exists.
  EXPECT_EQ(root.attribute("A"), std::nullopt);
}

TEST(XmlDocument, findsElementsByTheNumberOfTheirName) {
  const XmlDocument document = XmlDocument::parse(
      "<w><s n='1'><s n='2'/></s><x:s n='3'/><t><s n='4'/></t><s n='5'/></w>", "part.xml", plainVocabulary);
  const auto names = [](const std::vector<const XmlNode*>& nodes) {
    std::vector<std::string> found;
    for (const XmlNode* node : nodes) {
      found.emplace_back(node->attribute("n").value_or("-"));
    }
    return found;
  };
  const XmlNode& root = document.rootElement();
  EXPECT_EQ(root.id, nameW);
  // From the document node, s is found at any depth: 1 and the 2 inside it, the 4 inside t and 5;
  // "x:s" has a number of its own and is left out.
  EXPECT_THAT(names(document.document().descendants(nameS)), ElementsAre("1", "2", "4", "5"));
  // Only direct children, so 2 and 4 are left out.
  EXPECT_THAT(names(root.childElements(nameS)), ElementsAre("1", "5"));
  EXPECT_THAT(names(root.descendants(nameXs)), ElementsAre("3"));
  // descendants excludes the node it is called on: the root is w, yet nothing is found.
  EXPECT_THAT(names(root.descendants(nameW)), ElementsAre());
  // The first in document order, the outer s before the one inside it.
  EXPECT_EQ(root.firstDescendant(nameS)->attribute("n"), "1");
  EXPECT_EQ(root.firstChildElement(nameT)->firstDescendant(nameS)->attribute("n"), "4");
  EXPECT_EQ(root.firstChildElement(nameMissing), nullptr);
  EXPECT_EQ(root.firstDescendant(nameMissing), nullptr);
}

TEST(XmlStream, aPartWithAUtf16ByteOrderMarkReadsAsTheSameText) {
  const std::string text = "<a b='\xC3\xA9'>x\xF0\x9F\x98\x80</a>";
  // The UTF-8 form's events; each UTF-16 form must give exactly these, reported in UTF-8.
  const std::vector<std::string> expected = eventsOf(text);
  // Both byte orders, the bytes of each code unit after the mark; U+1F600 is a surrogate pair.
  const std::string little("\xFF\xFE<\0a\0 \0b\0=\0'\0\xE9\0'\0>\0x\0\x3D\xD8\x00\xDE<\0/\0a\0>\0", 34);
  std::string big("\xFE\xFF", 2);
  // Swaps the two bytes of every unit after the mark, giving the big-endian form of the same text.
  for (std::size_t i = 2; i < little.size(); i += 2) big += std::string{little[i + 1], little[i]};
  // Some writers leave the mark out; a document that begins with "<" as a UTF-16 unit reads alike.
  for (const std::string& document : {little, big, little.substr(2), big.substr(2)}) {
    // Pieces of 1 and 3 split code units across feeds, and 3 puts the split at both bytes of a
    // unit over the run.
    for (std::size_t pieceSize : {0, 1, 3}) {
      EXPECT_EQ(eventsOf(document, pieceSize), expected);
    }
  }
  // An unpaired surrogate, or a unit cut off at the end, is malformed.
  for (const std::string& document :
       {std::string("\xFF\xFE<\0a\0/\0>\0\x3D\xD8", 12), std::string("\xFF\xFE<\0a\0/\0>\0\x0A", 11)}) {
    // The first ends in the first unit of the pair used above with nothing after it; the second
    // has an odd byte count, 11, leaving half a unit.
    EXPECT_THAT([&] { eventsOf(document); },
                ThrowsMessage<DecodingError>(StartsWith("Invalid UTF-16 in 'part.xml'")));
  }
}

TEST(XmlDocument, matchesNamesByNamespaceWhateverThePrefix) {
  // The reader's table: two URIs of one vocabulary share an id.
  constexpr XmlNs main{firstTableNs};
  // Table namespace numbers start at firstTableNs; each vocabulary here takes the next one.
  constexpr XmlNs relationships{firstTableNs + 1};
  static constexpr std::array<XmlNamespaceUri, 4> uris{{
      {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", main},
      {"http://purl.oclc.org/ooxml/spreadsheetml/main", main},
      {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", relationships},
      {"http://purl.oclc.org/ooxml/officeDocument/relationships", relationships},
  }};
  constexpr XmlNameId sheet = 1;
  // The element sheet and the attribute id both take number 1, so element and attribute numbers
  // must be looked up apart.
  constexpr XmlNameId id = 1;
  constexpr XmlNameId n = 2;
  // The attribute is listed as "r:id", but where the prefix is bound it matches by namespace,
  // whatever prefix the document uses.
  static constexpr std::array names = {
      xmlElementName(sheet, main, "sheet"),
      xmlAttributeName(id, relationships, "r:id"),
      xmlAttributeName(n, XmlNs::none, "n"),
  };
  constexpr XmlVocabulary vocabulary{XmlNamespaces{uris}, names};
  const XmlDocument document = XmlDocument::parse(
      "<x:workbook xmlns:x='http://schemas.openxmlformats.org/spreadsheetml/2006/main'"
      " xmlns:r='http://schemas.openxmlformats.org/officeDocument/2006/relationships'><x:sheets>"
      "<x:sheet n='ancestor' r:id='rId1'/>"
      "<sheet xmlns='http://purl.oclc.org/ooxml/spreadsheetml/main' n='strict default'"
      " xmlns:q='http://purl.oclc.org/ooxml/officeDocument/relationships' q:id='rId2'/>"
      "<x:sheet n='prefix rebound' xmlns:r='urn:other' r:id='rId3'/>"
      "<sheet xmlns='' n='no namespace' z:id='rId4'/>"
      "<x:sheet n='no prefix' id='rId5'/>"
      "<y:sheet n='other prefix' xmlns:y='urn:other'/><sheet n='default other' xmlns='urn:other' "
      "r:id='rId6'/>"
      "</x:sheets></x:workbook>",
      "xl/workbook.xml", vocabulary);
  // Traced: the first sheet has x and r from the workbook; the second has the strict default and q
  // for relationships, so q:id counts; the third rebinds r, so r:id misses; the fourth is in no
  // namespace and z is unbound; the fifth's id is in no namespace; the last two are in urn:other
  // and are not found.
  const std::vector<const XmlNode*> sheets = document.rootElement().descendants(sheet);
  std::vector<std::string> found;
  for (const XmlNode* node : sheets) {
    found.push_back(std::string(node->attribute(n).value_or("-")) + " " +
                    std::string(node->attribute(id).value_or("-")));
  }
  // A name in no namespace or with an unbound prefix matches as written; one in a namespace the
  // table does not name is never the wanted one, whatever it is called.
  EXPECT_THAT(found, ElementsAre("ancestor rId1", "strict default rId2", "prefix rebound -", "no namespace -",
                                 "no prefix -"));
  // Nothing is declared, so both attributes compare as written and only "r:id" is the wanted one.
  EXPECT_EQ(XmlDocument::parse("<sheet z:id='a' r:id='b'/>", "x.xml", vocabulary).rootElement().attribute(id),
            "b");
  EXPECT_EQ(XmlDocument::parse("<sheet/>", "x.xml", vocabulary).rootElement().is(sheet), true);
  // x is unbound, so "x:sheet" compares as written with "sheet" and differs.
  EXPECT_EQ(XmlDocument::parse("<x:sheet/>", "x.xml", vocabulary).rootElement().is(sheet), false);
  // Without a table every declared namespace is one the reader does not name: only names in no
  // namespace match, as written.
  static constexpr std::array prefixed = {xmlElementName(sheet, main, "x:sheet")};
  // This time the listed name itself is written "x:sheet".
  constexpr XmlVocabulary withoutTable{XmlNamespaces{}, prefixed};
  // x is bound to a URI the empty table does not name, so the element is never the wanted one.
  EXPECT_EQ(XmlDocument::parse("<x:sheet xmlns:x='http://purl.oclc.org/ooxml/spreadsheetml/main'/>", "x.xml",
                               withoutTable)
                .rootElement()
                .is(sheet),
            false);
  // With x unbound the written name equals the listed one.
  EXPECT_EQ(XmlDocument::parse("<x:sheet/>", "x.xml", withoutTable).rootElement().is(sheet), true);
}

TEST(XmlStream, namesComeWithTheirNumbersAsTheBindingsInScopeResolveThem) {
  constexpr XmlNs table{firstTableNs};
  static constexpr std::array<XmlNamespaceUri, 2> uris{{{"urn:t", table}, {"urn:t2", table}}};
  constexpr XmlNameId row = 1;
  constexpr XmlNameId cell = 2;
  constexpr XmlNameId repeat = 1;
  static constexpr std::array names = {
      xmlElementName(row, table, "t:row"),
      xmlElementName(cell, table, "t:cell"),
      xmlAttributeName(repeat, table, "t:repeat"),
  };
  struct Numbers : XmlEventHandler {
    std::vector<std::string> events;
    void startElement(const XmlName& name, const XmlAttributes& attributes) override {
      // Each name is printed with its number, 0 where the vocabulary does not know it.
      std::string line = "start " + std::string(name.qualified) + "=" + std::to_string(name.id);
      for (std::size_t i = 0; i < attributes.size(); ++i) {
        line += " " + std::string(attributes.name(i)) + "=" + std::to_string(attributes.id(i));
      }
      events.push_back(line);
    }
    void endElement(const XmlName& name) override {
      events.push_back("end " + std::string(name.qualified) + "=" + std::to_string(name.id));
    }
  };
  // The same name means another number once its prefix is bound anew, and its old one again once
  // that binding ends; a declaration that binds a prefix as it was bound changes nothing.
  const std::string document =
      "<t:row xmlns:t='urn:t' t:repeat='2' repeat='3'><t:cell/><t:cell xmlns:t='urn:other' t:repeat='4'/>"
      "<t:cell/><cell xmlns='urn:t2'/><x:cell xmlns:x='urn:t2' xmlns:t='urn:t'><t:cell/></x:cell>"
      "<t:cell/></t:row>";
  // repeat without a prefix is 0 because the listed name is "t:repeat"; "cell" under the default
  // urn:t2 is 2, since a default namespace counts for elements; every namespace declaration here
  // shows 0.
  const std::vector<std::string> expected = {
      "start t:row=1 xmlns:t=0 t:repeat=1 repeat=0",
      "start t:cell=2",
      "end t:cell=2",
      "start t:cell=0 xmlns:t=0 t:repeat=0",
      "end t:cell=0",
      "start t:cell=2",
      "end t:cell=2",
      "start cell=2 xmlns=0",
      "end cell=2",
      "start x:cell=2 xmlns:x=0 xmlns:t=0",
      "start t:cell=2",
      "end t:cell=2",
      "end x:cell=2",
      "start t:cell=2",
      "end t:cell=2",
      "end t:row=1",
  };
  for (std::size_t pieceSize : {0, 1, 7}) {
    SCOPED_TRACE(pieceSize);
    // A new handler and parser each round, so the events of one split never mix with another's.
    Numbers handler;
    XmlStreamParser parser(handler, "part.xml", XmlVocabulary{XmlNamespaces{uris}, names});
    // A piece size of 0 steps by the whole length, so the document goes in as one feed; substr
    // cuts the last piece short.
    for (std::size_t at = 0; at < document.size(); at += pieceSize == 0 ? document.size() : pieceSize) {
      parser.feed(std::string_view(document).substr(at, pieceSize == 0 ? document.size() : pieceSize));
    }
    parser.finish();
    EXPECT_EQ(handler.events, expected);
  }
}

TEST(XmlDocument, errorsOfTheParserPassUnchanged) {
  // XmlDocument::parse raises the parser's XmlError with its message and position as they are.
  EXPECT_THAT([] { XmlDocument::parse("<a><b></a>", "x.xml"); },
              ThrowsMessage<XmlError>(StrEq("XML error in 'x.xml' at line 1, column 9: mismatched tag")));
  // Only the part's name is checked in the decoding message.
  EXPECT_THAT([] { XmlDocument::parse("<a>\xFF</a>", "x.xml"); },
              ThrowsMessage<DecodingError>(HasSubstr("'x.xml'")));
}

}  // namespace
}  // namespace vellor

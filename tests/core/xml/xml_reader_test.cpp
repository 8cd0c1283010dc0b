/*
 * Checks XmlReader by feeding it bytes whole or in pieces and comparing the events it passes to an
 * XmlEventLog, one line per event, with expected lists. Well-formed cases pin line ends,
 * references, names and skipped document types; malformed ones pin the exact XmlError message with
 * line and column, and malformed UTF-8 pins a DecodingError with its byte offset, raised even
 * where the XML is also broken. Further tests require an error to stay raised, a handler's
 * exception to pass through unchanged, oversized text or markup to raise RangeError, and deep
 * nesting and many attributes to work.
 */
#include "core/xml/xml_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/xml/xml_stream.h"
#include "support/xml_differential.h"

namespace vellor {
namespace {

using test::XmlEventLog;
using ::testing::ElementsAreArray;
using ::testing::StrEq;
using ::testing::ThrowsMessage;

// The events of a document fed whole (pieceSize 0) or in pieces of the given size.
std::vector<std::string> eventsOf(std::string_view bytes, std::size_t pieceSize = 0) {
  // The log is the handler; anything feed or finish throws reaches the caller, which is how the
  // malformed cases see it.
  XmlEventLog log;
  XmlReader reader(log, "part.xml");
  if (pieceSize == 0) {
    reader.feed(bytes);
  } else {
    // The last piece may be shorter: 10 bytes in pieces of 3 go in as 3, 3, 3 and 1.
    for (std::size_t at = 0; at < bytes.size(); at += pieceSize) reader.feed(bytes.substr(at, pieceSize));
  }
  // finish is needed for errors only the end of input reveals, such as an unclosed element or a
  // cut-off character.
  reader.finish();
  return log.events;
}

// 0 feeds whole and 1 puts a boundary at every byte; 2, 3 and 7 cut references, the byte-order
// mark and multi-byte characters at uneven points.
constexpr std::size_t pieceSizes[] = {0, 1, 2, 3, 7};

TEST(XmlReader, reportsEveryKindOfNodeWithTextCoalesced) {
  const std::string document =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!-- before -->"
      "<r:root xmlns:r=\"urn:r\" a=\"1 &amp; 2\" b='&#x41;'>\n"
      "  <x>a &lt;b&gt; &#233; &quot;c&apos;</x>"
      "<![CDATA[<raw> &amp;]]>"
      "<?target some data?>"
      "<!--inside-->"
      "<empty/>tail</r:root>\n<!-- after --><?after?>\n";
  // The mark and the declaration give no event, the newline after the root gives no text, an
  // instruction without data gives empty data, and references merge with the text around them into
  // one event.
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
      "comment [ after ]",
      "pi after []",
  };
  for (const std::size_t pieceSize : pieceSizes) {
    SCOPED_TRACE("pieces of " + std::to_string(pieceSize));
    EXPECT_THAT(eventsOf(document, pieceSize), ElementsAreArray(expected));
  }
}

TEST(XmlReader, wellFormedDocuments) {
  struct Case {
    const char* rule;
    std::string document;
    std::vector<std::string> events;
  };
  // The last case pairs with the malformed ones: an unknown entity inside a value is dropped only
  // under an external DTD in a document not marked standalone; in content, with no DTD, or with
  // standalone='yes' it is an error.
  const Case cases[] = {
      {"CR LF and a lone CR stay in text as written",
       "<a>a\r\nb\rc\n\r</a>",
       {"start a", "text [a\r\nb\rc\n\r]", "end a"}},
      {"references give the characters",
       "<a>&#13;&#10;&#xD;&#x10FFFF;</a>",
       {"start a", "text [\r\n\r\xF4\x8F\xBF\xBF]", "end a"}},
      {"a CDATA section keeps its line ends",
       "<a><![CDATA[x\r\ny\rz]]></a>",
       {"start a", "cdata [x\r\ny\rz]", "end a"}},
      {"attribute line ends and tabs read as spaces, references stay",
       "<a v=\"x\r\ny\rz\tw&#9;&#10;&#13;\"/>",
       {"start a v=[x y z w\t\n\r]", "end a"}},
      {"comments and instructions read line ends as LF",
       "<a><!--x\r\ny\rz--><?p \r\n x\r\ny\r?></a>",
       {"start a", "comment [x\ny\nz]", "pi p [x\ny\n]", "end a"}},
      {"line ends inside tags are no text", "<a\r\nv='1'\r>x</a\r>", {"start a v=[1]", "text [x]", "end a"}},
      {"whitespace outside the root element is no text", " \r\n<a/>\n\t ", {"start a", "end a"}},
      {"text and references merge into one text node",
       "<a>x&amp;y&#65;z</a>",
       {"start a", "text [x&yAz]", "end a"}},
      {"text either side of a CDATA section is two nodes",
       "<a>x<![CDATA[y]]>z</a>",
       {"start a", "text [x]", "cdata [y]", "text [z]", "end a"}},
      {"an empty CDATA section is reported", "<a><![CDATA[]]></a>", {"start a", "cdata []", "end a"}},
      {"brackets before the end of a CDATA section",
       "<a><![CDATA[]]]]></a>",
       {"start a", "cdata []]]", "end a"}},
      {"a lone ']]' in text", "<a>]]]</a>", {"start a", "text []]]]", "end a"}},
      {"two byte-order marks are both dropped", "\xEF\xBB\xBF\xEF\xBB\xBF<a/>", {"start a", "end a"}},
      {"a byte-order mark in text is a character",
       "<a>\xEF\xBB\xBF</a>",
       {"start a", "text [\xEF\xBB\xBF]", "end a"}},
      {"the declaration cannot switch the encoding",
       "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xC3\xA9</a>",
       {"start a", "text [\xC3\xA9]", "end a"}},
      {"a declaration with every part",
       "<?xml version=\"1.0\"  encoding=\"UTF-8\" standalone=\"no\" ?><a/>",
       {"start a", "end a"}},
      {"instructions named like xml",
       "<a><?xml-stylesheet href='x'?><?xmlx?></a>",
       {"start a", "pi xml-stylesheet [href='x']", "pi xmlx []", "end a"}},
      {"quotes of the other kind inside a value",
       "<a b='x\"y' c=\"x'y\"/>",
       {"start a b=[x\"y] c=[x'y]", "end a"}},
      {"spaces around the equals sign", "<a b = \"1\" />", {"start a b=[1]", "end a"}},
      {"names with colons, dots, digits and hyphens",
       "<:a.b-1:c ::='1'></:a.b-1:c>",
       {"start :a.b-1:c ::=[1]", "end :a.b-1:c"}},
      {"names beyond ASCII",
       "<\xC3\xA9l\xCC\x80 \xE4\xB8\xAD=\"1\"><\xF0\x90\x80\x80/></\xC3\xA9l\xCC\x80>",
       {"start \xC3\xA9l\xCC\x80 \xE4\xB8\xAD=[1]", "start \xF0\x90\x80\x80", "end \xF0\x90\x80\x80",
        "end \xC3\xA9l\xCC\x80"}},
      {"C1 controls and DEL are characters",
       "<a>\x7F\xC2\x80\xC2\x9F</a>",
       {"start a", "text [\x7F\xC2\x80\xC2\x9F]", "end a"}},
      {"single hyphens inside a comment",
       "<a><!-- - --><!----></a>",
       {"start a", "comment [ - ]", "comment []", "end a"}},
      {"a document type without an internal subset is skipped",
       "<!DOCTYPE a>\n<!-- c --><a/>",
       {"comment [ c ]", "start a", "end a"}},
      {"a document type with a public and a system identifier is skipped",
       "<!DOCTYPE a PUBLIC \"-//A//B\" 'a.dtd' ><?p d?><a/>",
       {"pi p [d]", "start a", "end a"}},
      {"an external DTD is never read; an unknown entity in a value is left out",
       "<!DOCTYPE a SYSTEM \"a.dtd\"><a b=\"x&e;y\"/>",
       {"start a b=[xy]", "end a"}},
  };
  for (const Case& c : cases) {
    // Whole and one byte at a time, so no rule may depend on where a feed ends.
    for (const std::size_t pieceSize : {0, 1}) {
      SCOPED_TRACE(std::string(c.rule) + ", pieces of " + std::to_string(pieceSize));
      EXPECT_THAT(eventsOf(c.document, pieceSize), ElementsAreArray(c.events));
    }
  }
}

TEST(XmlReader, malformedDocumentsAreXmlErrors) {
  struct Case {
    const char* rule;
    std::string document;
    const char* message;
  };
  // Columns count from 1, and an error found at the end of input sits one past the last byte:
  // "<!-- x -->" is 10 bytes and gives column 11, "<a><b" is 5 and gives 6. A duplicate is placed
  // where the second name begins, column 10 in "<a x='1' x='2'/>".
  const Case cases[] = {
      {"mismatched tag", "<a>\n  <b></a>", "XML error in 'part.xml' at line 2, column 8: mismatched tag"},
      {"no element", "", "XML error in 'part.xml' at line 1, column 1: no element found"},
      {"only a comment", "<!-- x -->", "XML error in 'part.xml' at line 1, column 11: no element found"},
      {"unclosed element", "<a><b/>", "XML error in 'part.xml' at line 1, column 8: no element found"},
      {"unclosed tag", "<a><b", "XML error in 'part.xml' at line 1, column 6: unclosed token"},
      {"unclosed CDATA section", "<a><![CDATA[x",
       "XML error in 'part.xml' at line 1, column 14: unclosed CDATA section"},
      {"two root elements", "<a/><b/>",
       "XML error in 'part.xml' at line 1, column 5: junk after document element"},
      {"text after the root", "<a/>x",
       "XML error in 'part.xml' at line 1, column 5: junk after document element"},
      {"text before the root", "x <a/>", "XML error in 'part.xml' at line 1, column 1: syntax error"},
      {"undefined entity", "<a>&nbsp;</a>", "XML error in 'part.xml' at line 1, column 4: undefined entity"},
      {"undefined entity in a value", "<a b='&nbsp;'/>",
       "XML error in 'part.xml' at line 1, column 7: undefined entity"},
      {"bare ampersand", "<a>x & y</a>",
       "XML error in 'part.xml' at line 1, column 7: not well-formed (invalid token)"},
      {"control character", "<a>\x01</a>",
       "XML error in 'part.xml' at line 1, column 4: not well-formed (invalid token)"},
      {"U+FFFE", "<a>\xEF\xBF\xBE</a>",
       "XML error in 'part.xml' at line 1, column 4: not well-formed (invalid token)"},
      {"U+FFFF in a value", "<a b='\xEF\xBF\xBF'/>",
       "XML error in 'part.xml' at line 1, column 7: not well-formed (invalid token)"},
      {"reference to a control character", "<a>&#1;</a>",
       "XML error in 'part.xml' at line 1, column 4: reference to invalid character number"},
      {"reference to a surrogate", "<a>&#xD800;</a>",
       "XML error in 'part.xml' at line 1, column 4: reference to invalid character number"},
      {"reference beyond U+10FFFF", "<a b='&#1114112;'/>",
       "XML error in 'part.xml' at line 1, column 7: reference to invalid character number"},
      {"reference without digits", "<a>&#x;</a>",
       "XML error in 'part.xml' at line 1, column 7: not well-formed (invalid token)"},
      {"upper-case x in a reference", "<a>&#X41;</a>",
       "XML error in 'part.xml' at line 1, column 6: not well-formed (invalid token)"},
      {"duplicate attribute", "<a x='1' x='2'/>",
       "XML error in 'part.xml' at line 1, column 10: duplicate attribute"},
      {"'<' in a value", "<a b=\"<\"/>",
       "XML error in 'part.xml' at line 1, column 7: not well-formed (invalid token)"},
      {"unquoted value", "<a b=x/>",
       "XML error in 'part.xml' at line 1, column 6: not well-formed (invalid token)"},
      {"no space between attributes", "<a b=\"1\"c=\"2\"/>",
       "XML error in 'part.xml' at line 1, column 9: not well-formed (invalid token)"},
      {"'--' inside a comment", "<a><!-- -- --></a>",
       "XML error in 'part.xml' at line 1, column 11: not well-formed (invalid token)"},
      {"']]>' in text", "<a>]]></a>",
       "XML error in 'part.xml' at line 1, column 6: not well-formed (invalid token)"},
      {"lower-case CDATA keyword", "<a><![cdata[x]]></a>",
       "XML error in 'part.xml' at line 1, column 7: not well-formed (invalid token)"},
      {"declaration after whitespace", " <?xml version=\"1.0\"?><a/>",
       "XML error in 'part.xml' at line 1, column 2: XML or text declaration not at start of entity"},
      {"declaration inside the root", "<a><?xml version=\"1.0\"?></a>",
       "XML error in 'part.xml' at line 1, column 4: XML or text declaration not at start of entity"},
      {"instruction named XmL", "<a><?XmL x?></a>",
       "XML error in 'part.xml' at line 1, column 9: not well-formed (invalid token)"},
      {"declaration without version", "<?xml encoding=\"UTF-8\"?><a/>",
       "XML error in 'part.xml' at line 1, column 7: XML declaration not well-formed"},
      {"standalone neither yes nor no", "<?xml version=\"1.0\" standalone=\"maybe\"?><a/>",
       "XML error in 'part.xml' at line 1, column 33: XML declaration not well-formed"},
      {"a NUL byte", std::string("<a>\0</a>", 8),
       "XML error in 'part.xml' at line 1, column 4: not well-formed (invalid token)"},
      {"entity declaration", "<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>",
       "document type declarations are not allowed in 'part.xml'"},
      {"billion laughs",
       "<!DOCTYPE l [<!ENTITY l0 'ha'><!ENTITY l1 '&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;'>]><l>&l1;</l>",
       "document type declarations are not allowed in 'part.xml'"},
      {"parameter entity declaration", "<!DOCTYPE a [<!ENTITY % p 'x'>]><a/>",
       "document type declarations are not allowed in 'part.xml'"},
      {"external entity declaration", "<!DOCTYPE a [<!ENTITY e SYSTEM 'e.xml'>]><a/>",
       "document type declarations are not allowed in 'part.xml'"},
      {"an internal subset of comments and instructions only", "<!DOCTYPE a [<!-- c --><?p d?>]><a/>",
       "document type declarations are not allowed in 'part.xml'"},
      {"an empty internal subset", "<!DOCTYPE a []><a/>",
       "document type declarations are not allowed in 'part.xml'"},
      {"an internal subset after an external identifier",
       "<!DOCTYPE a PUBLIC \"-//A//B\" 'a.dtd' [<!ATTLIST a b CDATA 'x'>]><a/>",
       "document type declarations are not allowed in 'part.xml'"},
      {"an internal subset that never ends", "<!DOCTYPE a [<!ELEMENT a ANY>",
       "document type declarations are not allowed in 'part.xml'"},
      {"a parameter entity reference in the internal subset",
       "<!DOCTYPE a [%p;<!ENTITY e 'x'><!ATTLIST a b CDATA '<'>]><a b='&e;'/>",
       "document type declarations are not allowed in 'part.xml'"},
      {"entity of an external DTD that is never read", "<!DOCTYPE a SYSTEM \"a.dtd\"><a>&e;</a>",
       "XML error in 'part.xml' at line 1, column 31: undefined entity"},
      {"an unknown entity in a value of a standalone document with an external DTD",
       "<?xml version=\"1.0\" standalone=\"yes\"?><!DOCTYPE a SYSTEM \"a.dtd\"><a b=\"&e;\"/>",
       "XML error in 'part.xml' at line 1, column 72: undefined entity"},
      {"two document type declarations", "<!DOCTYPE a><!DOCTYPE a><a/>",
       "XML error in 'part.xml' at line 1, column 13: syntax error"},
      {"a document type without a name", "<!DOCTYPE [<!ENTITY e 'x'>]><a/>",
       "XML error in 'part.xml' at line 1, column 11: syntax error"},
      {"a system identifier without a literal", "<!DOCTYPE a SYSTEM [<!ENTITY e 'x'>]><a/>",
       "XML error in 'part.xml' at line 1, column 20: syntax error"},
      {"a document type after the root", "<a/><!DOCTYPE a>",
       "XML error in 'part.xml' at line 1, column 5: junk after document element"},
      {"a content model mixing ',' and '|'", "<!DOCTYPE a [<!ELEMENT a (b,c|d)>]><a/>",
       "document type declarations are not allowed in 'part.xml'"},
      {"'<' in an attribute default", "<!DOCTYPE a [<!ATTLIST a b CDATA \"<\">]><a/>",
       "document type declarations are not allowed in 'part.xml'"},
      {"a tab in a public id", "<!DOCTYPE a PUBLIC \"a\tb\" \"c\"><a/>",
       "XML error in 'part.xml' at line 1, column 20: illegal character(s) in public id"},
      {"a conditional section in the internal subset", "<!DOCTYPE a [<![INCLUDE[]]>]><a/>",
       "document type declarations are not allowed in 'part.xml'"},
  };
  // An internal subset, whatever it holds and whether or not it ends, gives one message without a
  // position; a document type without one is read past, so later errors keep their line and
  // column.
  for (const Case& c : cases) {
    for (const std::size_t pieceSize : {0, 1}) {
      SCOPED_TRACE(std::string(c.rule) + ", pieces of " + std::to_string(pieceSize));
      EXPECT_THAT([&] { eventsOf(c.document, pieceSize); }, ThrowsMessage<XmlError>(StrEq(c.message)));
    }
  }
}

TEST(XmlReader, malformedUtf8IsADecodingErrorEvenWhereTheXmlIsAlsoBroken) {
  struct Case {
    const char* rule;
    std::string document;
    const char* message;
  };
  // Byte offsets count from 0 and include a byte-order mark: the mark and "<a>" take 6 bytes, so
  // the overlong form is at byte 6; a sequence cut off by the end is placed at its first byte,
  // byte 4 after "<a/>". The UTF-16 mark itself is invalid here, at byte 0.
  const Case cases[] = {
      {"a lone continuation byte", "<a>\x80</a>", "Invalid UTF-8 in 'part.xml' at byte 3"},
      {"an overlong form after a byte-order mark", "\xEF\xBB\xBF<a>\xC0\xAF</a>",
       "Invalid UTF-8 in 'part.xml' at byte 6"},
      {"a surrogate in a name", "<a\xED\xA0\x80/>", "Invalid UTF-8 in 'part.xml' at byte 2"},
      {"beyond U+10FFFF in a value", "<a b='\xF4\x90\x80\x80'/>", "Invalid UTF-8 in 'part.xml' at byte 6"},
      {"latin-1 under a latin-1 declaration", "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>",
       "Invalid UTF-8 in 'part.xml' at byte 46"},
      {"a sequence cut off at the end", "<a/>\xE2\x82",
       "Invalid UTF-8 in 'part.xml': sequence cut off at byte 4"},
      {"a UTF-16 byte-order mark", std::string("\xFF\xFE<\0a\0/\0>\0", 10),
       "Invalid UTF-8 in 'part.xml' at byte 0"},
      {"after a mismatched tag", "<a></b>\xFF", "Invalid UTF-8 in 'part.xml' at byte 7"},
      {"inside an unfinished comment", "<a><!-- \xFF", "Invalid UTF-8 in 'part.xml' at byte 8"},
      {"after the start of an internal subset", "<!DOCTYPE a [<!-- \xFF -->]><a/>",
       "Invalid UTF-8 in 'part.xml' at byte 18"},
      // Found by fuzz_xml_reader: a '#' name after the root that ends in a cut-off character
      // waits for the character, as expat does, so the stream's end is the error.
      {"a cut-off character ending a '#' name after the root", "<Y/>#IMPLIED\xE2\x82",
       "Invalid UTF-8 in 'part.xml': sequence cut off at byte 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // Whole documents only, so the offsets need not depend on pieces.
    EXPECT_THAT([&] { eventsOf(c.document); }, ThrowsMessage<DecodingError>(StrEq(c.message)));
  }
  // Fed in pieces: a piece is checked whole before anything in it counts as malformed XML, and
  // what the end of a piece cuts off is judged only once the bytes after it are there.
  struct PieceCase {
    const char* rule;
    std::vector<std::string> pieces;
    const char* message;
  };
  // Offsets run on across pieces: "<a>" is 3 bytes and the bad byte is the fifth of the next
  // piece, byte 7; in the second case it follows 1 + 6 bytes, byte 7 again.
  const PieceCase pieceCases[] = {
      {"bad UTF-8 after a mismatched tag in the same piece",
       {"<a>", "</b>\xFF"},
       "Invalid UTF-8 in 'part.xml' at byte 7"},
      // Found by fuzz_xml_reader: the tag ending in the second piece was completed from a slice of
      // it, and the slice's end was taken for the end of the bytes.
      {"a '#' name after the root, cut off in the next piece",
       {"<", "a/>#IM\xC3"},
       "Invalid UTF-8 in 'part.xml': sequence cut off at byte 7"},
  };
  for (const PieceCase& c : pieceCases) {
    SCOPED_TRACE(c.rule);
    XmlEventLog log;
    // Driven directly because these pieces have uneven sizes that eventsOf cannot give.
    XmlReader reader(log, "part.xml");
    EXPECT_THAT(
        [&] {
          for (const std::string& piece : c.pieces) reader.feed(piece);
          reader.finish();
        },
        ThrowsMessage<DecodingError>(StrEq(c.message)));
  }
}

// After the first error the reader stays failed: even the well-formed "<a/>" and finish raise
// XmlError again, so a reader is not used after an error.
TEST(XmlReader, anErrorIsRaisedAgainOnEveryLaterCall) {
  XmlEventLog log;
  XmlReader reader(log, "part.xml");
  EXPECT_THROW(reader.feed("<a></b>"), XmlError);
  EXPECT_THROW(reader.feed("<a/>"), XmlError);
  EXPECT_THROW(reader.finish(), XmlError);
}

TEST(XmlReader, anErrorOfTheHandlerPassesUnchanged) {
  // The first start is "bad", so startElement throws before any element ends; a StateError from
  // endElement would show that the reader went on past the throw.
  struct Refusing : XmlTokenHandler {
    void startElement(std::string_view name, std::span<const XmlAttribute>) override {
      if (name == "bad") throw MissingValueError("no 'r' on row");
    }
    void endElement(std::string_view) override { throw StateError("not reached"); }
  } handler;
  XmlReader reader(handler, "part.xml");
  // feed alone raises it, and it arrives as MissingValueError rather than wrapped in an XmlError.
  EXPECT_THAT([&] { reader.feed("<bad><x/></bad>"); },
              ThrowsMessage<MissingValueError>(StrEq("no 'r' on row")));
}

TEST(XmlReader, piecesBeyondTheLimitAreRangeErrors) {
  struct Case {
    const char* rule;
    const char* start;
    const char* message;
  };
  // Text covers both character data and CDATA content; an unfinished tag and a comment count as
  // markup, each kind with its own message.
  const Case cases[] = {
      {"a text node", "<a>", "text in 'big.xml' is larger than the limit of 67108864 bytes"},
      {"a CDATA section", "<a><![CDATA[", "text in 'big.xml' is larger than the limit of 67108864 bytes"},
      {"an unfinished tag", "<a><b v='", "markup in 'big.xml' is larger than the limit of 67108864 bytes"},
      {"a comment", "<a><!--", "markup in 'big.xml' is larger than the limit of 67108864 bytes"},
  };
  const std::string piece(1024 * 1024, 'x');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    XmlEventLog log;
    XmlReader reader(log, "big.xml");
    // The opening goes in first so every later byte lands inside the node being measured.
    reader.feed(c.start);
    EXPECT_THAT(
        [&] {
          // Pieces of 1 MiB go in while the total stays at or below maxXmlTextSize, so the last
          // one takes it past the limit; if nothing throws, the lambda returns and ThrowsMessage
          // fails.
          for (std::size_t fed = 0; fed <= maxXmlTextSize; fed += piece.size()) reader.feed(piece);
        },
        ThrowsMessage<RangeError>(StrEq(c.message)));
  }
}

TEST(XmlReader, millionNestedElementsParseWithoutRecursion) {
  // Tracks the current and the greatest depth; depth returning to 0 shows every start had its end,
  // and content must collect only the "x".
  struct DepthCounter : XmlTokenHandler {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    std::string content;
    void startElement(std::string_view, std::span<const XmlAttribute>) override {
      deepest = std::max(deepest, ++depth);
    }
    void endElement(std::string_view) override { --depth; }
    void text(std::string_view text) override { content += text; }
  } counter;
  // A million levels make 7,000,001 bytes: 3 per start tag, 4 per end tag and one of text, fed as
  // a single piece.
  constexpr std::size_t depth = 1'000'000;
  std::string document;
  for (std::size_t i = 0; i < depth; ++i) document += "<a>";
  document += "x";
  for (std::size_t i = 0; i < depth; ++i) document += "</a>";
  XmlReader reader(counter, "deep.xml");
  reader.feed(document);
  reader.finish();
  EXPECT_EQ(counter.deepest, depth);
  EXPECT_EQ(counter.depth, 0u);
  EXPECT_EQ(counter.content, "x");
}

TEST(XmlReader, manyAttributesAreCheckedForDuplicates) {
  std::string tag = "<a";
  // 1000 distinct names n0 to n999 make a tag of 7892 bytes: "<a" plus 10 × 6, 90 × 7 and 900 × 8.
  for (int i = 0; i < 1000; ++i) tag += " n" + std::to_string(i) + "=''";
  EXPECT_NO_THROW(eventsOf(tag + "/>"));
  // Appending " n500=''" repeats one of the 1000 names; its space is column 7893 and its 'n'
  // column 7894, where the duplicate is reported.
  EXPECT_THAT(
      [&] { eventsOf(tag + " n500=''/>"); },
      ThrowsMessage<XmlError>(StrEq("XML error in 'part.xml' at line 1, column 7894: duplicate attribute")));
}

}  // namespace
}  // namespace vellor

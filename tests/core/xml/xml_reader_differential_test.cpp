// XmlReader against XmlStreamParser (expat), fed the same bytes in the same pieces: every XML part
// of the committed workbooks, a set of tricky documents and mutations of them; and a document read
// on a thread of its own against the same document read on the handler's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/zip/zip_archive.h"
#include "support/package_builder.h"
#include "support/xml_differential.h"

namespace vellor {
namespace {

using test::xmlReadersDisagree;

// The member names in a ZIP's central directory.
std::vector<std::string> memberNames(const std::string& zip) {
  // Reads a little-endian 16-bit field, as ZIP stores numbers; the casts through unsigned char
  // keep bytes of 0x80 and above from sign-extending, so bytes 0x34 0x12 give 0x1234.
  const auto u16 = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(zip[at])) |
           static_cast<std::size_t>(static_cast<unsigned char>(zip[at + 1])) << 8;
  };
  // Two 16-bit halves, low half first: bytes 10 00 02 00 give 0x10 | 0x2 << 16 = 0x20010.
  const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  std::vector<std::string> names;
  // rfind takes the last end-of-central-directory signature in the bytes; without one the archive
  // yields no names at all.
  const std::size_t end = zip.rfind(std::string("PK\x05\x06", 4));
  if (end == std::string::npos) return names;
  // Offset 16 of that record holds where the central directory starts, offset 10 the total count
  // of its entries.
  std::size_t at = u32(end + 16);
  // Each central directory header is 46 fixed bytes before its name; the loop stops early once a
  // whole header no longer fits in the bytes.
  for (std::size_t i = 0, count = u16(end + 10); i < count && at + 46 <= zip.size(); ++i) {
    const std::size_t nameLength = u16(at + 28);
    names.push_back(zip.substr(at + 46, nameLength));
    // The name length is at offset 28 of the header; the next header follows the name, the extra
    // field (length at 30) and the comment (length at 32).
    at += 46 + nameLength + u16(at + 30) + u16(at + 32);
  }
  return names;
}

// Cut points: none, every byte, and random sets of one to eight cuts.
std::vector<std::vector<std::size_t>> splits(std::size_t size, std::mt19937& random, int randomSets) {
  // The first set is always empty, so every document is also fed whole; a document of zero or one
  // byte has nothing to cut and gets only that set.
  std::vector<std::vector<std::size_t>> all = {{}};
  if (size < 2) return all;
  std::vector<std::size_t> everyByte;
  // A cut before every byte from 1 to size-1 gives size pieces of one byte each.
  for (std::size_t i = 1; i < size; ++i) everyByte.push_back(i);
  all.push_back(everyByte);
  std::uniform_int_distribution<std::size_t> at(1, size - 1);
  for (int set = 0; set < randomSets; ++set) {
    // The number of cuts runs 1 to 8 and then repeats; points are drawn independently and may
    // coincide. For randomSets 20 and a size of 2 or more the result holds 22 sets.
    std::vector<std::size_t> cuts(1 + static_cast<std::size_t>(set) % 8);
    for (std::size_t& cut : cuts) cut = at(random);
    // Sorted so the cuts come in document order.
    std::sort(cuts.begin(), cuts.end());
    all.push_back(cuts);
  }
  return all;
}

// Reports only the first split that disagrees, so one broken document gives one failure rather
// than one per split; the piece count is one more than the cuts.
void expectAgreement(const std::string& document, std::mt19937& random, int randomSets) {
  for (const std::vector<std::size_t>& cuts : splits(document.size(), random, randomSets)) {
    const std::string difference = xmlReadersDisagree(document, cuts);
    if (!difference.empty()) {
      ADD_FAILURE() << difference << "\ncut into " << cuts.size() + 1 << " pieces";
      return;
    }
  }
}

// Both readers must agree on all five cases; the flag records whether the expat side meets an
// internal subset, and the last case has none because a '[' stands where the name belongs.
TEST(XmlReaderDifferential, anInternalSubsetIsTheOneDifferenceAllowed) {
  struct Case {
    const char* rule;
    std::string document;
    bool internalSubset;  // expat meets one
  };
  const Case cases[] = {
      {"an entity declared and used", "<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>", true},
      {"an empty subset after an external identifier", "<!DOCTYPE a SYSTEM 'a.dtd' []><a/>", true},
      {"a subset that never ends", "<!DOCTYPE a [<!ELEMENT a ANY>", true},
      {"no subset", "<!DOCTYPE a SYSTEM 'a.dtd'><a/>", false},
      {"a '[' where the name belongs", "<!DOCTYPE [<!ENTITY e 'x'>]><a/>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    // Read whole, with no cuts; the flag must match the case's.
    EXPECT_EQ(test::readXml(c.document, {}, false).internalSubset, c.internalSubset);
    EXPECT_EQ(xmlReadersDisagree(c.document, {}), "");
  }
}

TEST(XmlReaderDifferential, everyXmlMemberOfTheFixturesReadsAlike) {
  // A fixed seed makes the random splits the same on every run.
  std::mt19937 random(7);
  std::size_t parts = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(VELLOR_FIXTURES_DIR)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".xlsx" && extension != ".ods") continue;
    const std::string bytes = test::readFile(entry.path().string());
    if (bytes.rfind("PK", 0) != 0) continue;  // a password-protected workbook is no ZIP
    const ZipArchive archive(bytes);
    // The names come from scanning the central directory directly, while the archive supplies the
    // contents; ASSERT_TRUE ends the test if a listed member cannot be read within
    // maxWholePartSize.
    for (const std::string& name : memberNames(bytes)) {
      // Only XML members and relationship parts are compared.
      if (!name.ends_with(".xml") && !name.ends_with(".rels")) continue;
      SCOPED_TRACE(entry.path().filename().string() + ": " + name);
      const std::optional<std::string> content = archive.read(name, maxWholePartSize);
      ASSERT_TRUE(content.has_value());
      expectAgreement(*content, random, 20);
      ++parts;
    }
  }
  // Keeps the test from passing with nothing checked, as when no fixture yields a readable
  // workbook.
  EXPECT_GT(parts, 0u);
}

// Documents at the edges of the rules; each is also read mutated.
const std::string trickyDocuments[] = {
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<!-- c --><r:a xmlns:r=\"u\" "
    "a=\"1 &amp; 2\" b='&#x41;'>\n <x>a &lt;b&gt; &#233; &quot;c&apos;</x><![CDATA[<r> &amp;]]><?t "
    "d?><e/>t</r:a>",
    "<a v=\"x\r\ny\rz\t&#9;&#10;&#13;\">a\r\nb\rc\n\r<![CDATA[x\r\ny\r]]><!--x\r\ny\rz--><?p "
    "x\r\ny\r?></a\r>",
    "<a\r\nv='1'\r>x</a\r>\r\n",
    "\xEF\xBB\xBF\xEF\xBB\xBF<a/>",
    "\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF<a/>",
    "<a>&#13;&#10;&#xD;&#x10FFFF;&#1114112;&#xFFFE;&#xD800;&#0;&#x;&#X41;&#65</a>",
    "<a>x & y ]]> \x01 \xEF\xBF\xBE \xEF\xBF\xBF</a>",
    "<a x='1' x='2' y=\"<\" z=x w=\"1\"v=\"2\"/>",
    "<a><!----><!-- - --><!-- -- --><!-- ---></a>",
    "<a><![CDATA[]]><![CDATA[]]]]><![cdata[x]]><![CDATA[x</a>",
    "<?xml version=\"1.0\"  encoding=\"x\" standalone=\"no\" ?><a/>",
    "<?xml version=\"1.0\"encoding=\"UTF-8\"?><?xml?><?XML?><a><?xml-stylesheet x?><?XmL x?></a><?xml "
    "version='1.0'?>",
    " <?xml version=\"1.0\"?><a/>",
    "<\xC3\xA9l\xCC\x80 "
    "\xE4\xB8\xAD=\"1\"><a\xE2\x83\x90/><\xF0\x90\x80\x80/><\xCC\x80/></\xC3\xA9l\xCC\x80>",
    "<a>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x7F\xC2\x80</a>",
    "<a>\x80</a><a>\xC0\xAF</a><a>\xED\xA0\x80</a><a>\xF4\x90\x80\x80</a><a/>\xE2\x82",
    "<a/><b/>x<!X<!DOCTYPE a>]]>%#(|)",
    "x <a/>",
    "<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>",
    "<!DOCTYPE a [<!ENTITY % p 'x'><!ENTITY e SYSTEM \"x\" NDATA n><!ENTITY f PUBLIC \"p\" \"s\">]><a/>",
    "<!DOCTYPE a SYSTEM \"a.dtd\"><a b=\"x&e;y\">&e;</a>",
    "<!DOCTYPE a PUBLIC \"-//A//B\" 'a.dtd' [<!-- c --><?p d?>%p;<!ENTITY e \"x\">]><a b=\"&e;\"/>",
    "<?xml version=\"1.0\" standalone=\"yes\"?><!DOCTYPE a SYSTEM \"x\" [%p;<!ENTITY e 'x'>]><a b=\"&e;\"/>",
    "<!DOCTYPE a [<!ELEMENT a (#PCDATA|b|c)*><!ELEMENT b EMPTY><!ELEMENT c ANY><!ELEMENT d "
    "((a,b)?,(c|d)+,e*)>"
    "<!ELEMENT e (#PCDATA)><!ELEMENT f (a|b,c)><!ELEMENT g(a)>]><a/>",
    "<!DOCTYPE a [<!ATTLIST a b (x|y) 'x' c NOTATION (n|m) #REQUIRED d ID #FIXED \"q&#65;&lt;\" e CDATA "
    "#IMPLIED>"
    "<!NOTATION n PUBLIC \"p\"><!NOTATION m SYSTEM \"s\"><!NOTATION o PUBLIC \"p\" \"s\">]><a/>",
    "<!DOCTYPE a [<!ATTLIST a b CDATA \"<\"><!ATTLIST a c CDATA \"&e;\"><![INCLUDE[]]><a/>]><a/>",
    "<!DOCTYPE a PUBLIC \"a\tb\" \"c\"><!DOCTYPE a SYSTEM \"x\"\"y\"><!DOCTYPE a SYSTEM \"x\"[]><a/>",
    "<!DOCTYPE :a [ ]><:a/>",
    "<?xml version=\"1.0\" standalone=\"yes\"?><!DOCTYPE a PUBLIC \"-//A//B\" \"a.dtd\"><a b=\"&e;\"/>",
    "<!DOCTYPE a PUBLIC '-//A//B' 'a.dtd'\n><!--c--><a b=\"x&e;\">&amp;</a>",
    "<a\n\n b\n=\n'1'\n/>\n\r\n \t<!-- c --><?p?>",
    std::string("<\0a\0/\0>\0", 8),
};

// Fragments a mutation inserts: pieces of markup that change what a document means.
const char* const fragments[] = {"<",
                                 ">",
                                 "&",
                                 ";",
                                 "'",
                                 "\"",
                                 "<!--",
                                 "-->",
                                 "<![CDATA[",
                                 "]]>",
                                 "<?",
                                 "?>",
                                 "</a>",
                                 "<a>",
                                 "&#",
                                 "x",
                                 "%p;",
                                 "\r",
                                 "\n",
                                 "\xC3",
                                 "\xA9",
                                 "\xEF\xBB\xBF",
                                 "<!DOCTYPE a [",
                                 "]>",
                                 "<!ATTLIST a b CDATA 'x'>",
                                 "<!DOCTYPE a SYSTEM 'x'>",
                                 "[",
                                 " ",
                                 "="};

TEST(XmlReaderDifferential, trickyDocumentsAndTheirMutationsReadAlike) {
  // One engine serves both splits and mutations, so the whole sequence follows from seed 11 and
  // the order of the documents.
  std::mt19937 random(11);
  for (const std::string& document : trickyDocuments) {
    SCOPED_TRACE(document);
    expectAgreement(document, random, 40);
    // Each mutation starts again from the document itself, so changes never pile up.
    for (int mutation = 0; mutation < 60; ++mutation) {
      std::string mutated = document;
      // The range reaches the size itself, so an insert may go at the very end; there an erase or
      // overwrite has no byte to act on and the document stays as it was.
      std::uniform_int_distribution<std::size_t> position(0, mutated.size());
      const std::size_t at = position(random);
      // Insert one fragment, erase one to three bytes (erase stops at the end of the string), or
      // overwrite one byte with any value from 0 to 255.
      switch (random() % 3) {
        case 0:
          mutated.insert(at, fragments[random() % std::size(fragments)]);
          break;
        case 1:
          if (at < mutated.size()) mutated.erase(at, 1 + random() % 3);
          break;
        default:
          if (at < mutated.size()) mutated[at] = static_cast<char>(random() % 256);
          break;
      }
      // Mutants get 6 random splits instead of 40, on top of whole and byte by byte.
      expectAgreement(mutated, random, 6);
    }
  }
}

// A document read on a thread of its own and replayed gives a handler what a parser on the
// handler's thread gives it: the events, then the same error at the same place.
TEST(XmlReaderDifferential, aReplayedDocumentGivesTheParsersEventsAndError) {
  // Mutation 0 is the document as it stands; each of the other eleven inserts one fragment at a
  // random place.
  std::mt19937 random(13);
  for (const std::string& document : trickyDocuments) {
    SCOPED_TRACE(document);
    for (int mutation = 0; mutation < 12; ++mutation) {
      std::string mutated = document;
      if (mutation > 0) {
        std::uniform_int_distribution<std::size_t> position(0, mutated.size());
        mutated.insert(position(random), fragments[random() % std::size(fragments)]);
      }
      // Three random splits per document besides whole and byte by byte; break ends this
      // document's splits at the first disagreement, and the next mutation is still checked.
      for (const std::vector<std::size_t>& cuts : splits(mutated.size(), random, 3)) {
        const std::string difference = test::xmlPipelineDisagrees(mutated, cuts);
        if (!difference.empty()) {
          ADD_FAILURE() << difference << "\ncut into " << cuts.size() + 1 << " pieces";
          break;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vellor

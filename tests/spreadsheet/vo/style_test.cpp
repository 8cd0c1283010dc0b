/*
 * Checks the Style value type: the default style is a single shared object with a fixed text form,
 * equality and hashing look at the font and background colours only, and intern returns one
 * instance per colour pair, also when threads ask for it at once. Each test builds styles through
 * the public constructor or intern and compares their text, equality, hash or address.
 */
#include "spreadsheet/vo/style.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace vellor {
namespace {

TEST(Style, defaultStyleReadsAsLeftBlackOnWhite) {
  const Style& style = Style::defaultStyle();
  EXPECT_EQ(style.toString(),
            "Style(align=left, fontColor=FF000000, backgroundColor=FFFFFFFF, bold=false, "
            "italic=false)");
  // A second call returns the same address, so callers may compare against the default style by
  // pointer.
  EXPECT_EQ(&Style::defaultStyle(), &style);
}

TEST(Style, toStringWritesEveryField) {
  const Style style("center", "FF112233", "FFAABBCC", true, false);
  EXPECT_EQ(style.toString(),
            "Style(align=center, fontColor=FF112233, backgroundColor=FFAABBCC, bold=true, "
            "italic=false)");
}

TEST(Style, equalityAndHashDependOnTheColoursOnly) {
  struct Case {
    const char* rule;
    Style left;
    Style right;
    bool equal;
  };
  // The colours-swapped case shows that the pair is ordered: font and background colour are not
  // interchangeable.
  const Case cases[] = {
      {"same colours", Style("left", "FFFF0000", "FFFFFFFF", false, false),
       Style("left", "FFFF0000", "FFFFFFFF", false, false), true},
      {"align, bold and italic take no part", Style("left", "FFFF0000", "FFFFFFFF", false, false),
       Style("right", "FFFF0000", "FFFFFFFF", true, true), true},
      {"different background", Style("left", "FF000000", "FFFFFFFF", false, false),
       Style("left", "FF000000", "FFFFFF00", false, false), false},
      {"different font colour", Style("left", "FF000000", "FFFFFFFF", false, false),
       Style("left", "FF0000FF", "FFFFFFFF", false, false), false},
      {"colours swapped", Style("left", "FF000000", "FFFFFFFF", false, false),
       Style("left", "FFFFFFFF", "FF000000", false, false), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(c.left == c.right, c.equal);
    EXPECT_EQ(c.left != c.right, !c.equal);
    // Equal styles must hash alike, and std::hash<Style> must agree with hashCode; distinct hashes
    // are expected only for the unequal pairs listed here.
    if (c.equal) {
      EXPECT_EQ(c.left.hashCode(), c.right.hashCode());
      EXPECT_EQ(std::hash<Style>()(c.left), c.right.hashCode());
    } else {
      EXPECT_NE(c.left.hashCode(), c.right.hashCode());
    }
  }
}

TEST(Style, internGivesOneInstancePerColourPair) {
  // Interning the default colour pair yields the default style object itself, not a second
  // instance.
  EXPECT_EQ(Style::intern("FF000000", "FFFFFFFF"), &Style::defaultStyle());

  const Style* red = Style::intern("FFFF0000", "FFFFFFFF");
  const Style* blue = Style::intern("FF0000FF", "FFFFFFFF");
  EXPECT_NE(red, blue);
  EXPECT_EQ(Style::intern("FFFF0000", "FFFFFFFF"), red);
  EXPECT_EQ(Style::intern("FF0000FF", "FFFFFFFF"), blue);
  // An interned style takes only its colours from the arguments; align, bold and italic come out
  // as in the default style.
  EXPECT_EQ(red->toString(),
            "Style(align=left, fontColor=FFFF0000, backgroundColor=FFFFFFFF, bold=false, "
            "italic=false)");
}

TEST(Style, internIsSharedAcrossThreads) {
  std::vector<const Style*> found(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < found.size(); ++t) {
    threads.emplace_back([&found, t] {
      // Each thread alternates 200 times between two background colours, so all four threads race
      // to create and look up the same two entries.
      for (int i = 0; i < 200; ++i) found[t] = Style::intern("FF00FF00", i % 2 ? "FF101010" : "FF202020");
      found[t] = Style::intern("FF00FF00", "FF101010");
    });
  }
  for (std::thread& thread : threads) thread.join();
  // The set of the four pointers has one member only if every thread got the very same instance.
  EXPECT_EQ(std::set<const Style*>(found.begin(), found.end()).size(), 1u);
  // The shared instance is also what a later call on the main thread returns.
  EXPECT_EQ(found[0], Style::intern("FF00FF00", "FF101010"));
}

}  // namespace
}  // namespace vellor

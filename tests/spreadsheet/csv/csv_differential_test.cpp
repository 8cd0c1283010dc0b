// The CSV scanner against the row patterns run literally through std::regex, on many short
// generated inputs. The scanner never backtracks; these tests show that it still gives exactly
// what ECMAScript matching of the patterns gives.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "spreadsheet/csv/csv.h"
#include "spreadsheet/sheet.h"

namespace vellor {
namespace {

using Fields = CSV::Fields;

// What parsing gave: fields, no result (row incomplete), or a failure message.
struct Outcome {
  bool failed = false;
  std::string failure;
  std::optional<Fields> fields;
  std::vector<Fields> rows;

  bool operator==(const Outcome&) const = default;
};

std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '\\') {
      out.push_back(c);
    } else {
      static constexpr char digits[] = "0123456789ABCDEF";
      out += "\\x";
      out.push_back(digits[byte >> 4]);
      out.push_back(digits[byte & 0xF]);
    }
  }
  return out;
}

void PrintTo(const Outcome& outcome, std::ostream* os) {
  auto printFields = [os](const Fields& fields) {
    *os << "[";
    for (std::size_t i = 0; i < fields.size(); ++i)
      *os << (i ? ", " : "") << '"' << escaped(fields[i]) << '"';
    *os << "]";
  };
  if (outcome.failed) {
    *os << "failure \"" << outcome.failure << "\"";
  } else if (!outcome.rows.empty()) {
    *os << "rows ";
    for (const Fields& row : outcome.rows) printFields(row);
  } else if (outcome.fields) {
    printFields(*outcome.fields);
  } else {
    *os << "incomplete, or no rows";
  }
}

struct Setting {
  const char* name;
  char separator;
  char quote;
  bool allowMultiLine;
};

constexpr Setting settings[] = {
    {"comma", ',', '"', true},
    {"semicolon", ';', '"', true},
    {"tab", '\t', '\x1B', false},  // escape as the quote
};

// The quoted pattern's group keeps doubled quotes; the scanner gives one quote for each pair.
template <typename Text>
Text undoubled(const Text& group, typename Text::value_type quote) {
  Text out;
  for (std::size_t i = 0; i < group.size(); ++i) {
    out.push_back(group[i]);
    if (group[i] == quote && i + 1 < group.size() && group[i + 1] == quote) ++i;
  }
  return out;
}

// The row loop run literally with the four patterns, over narrow (UTF-8) or wide text.
template <typename Char>
class ReferenceRow {
 public:
  using Text = std::basic_string<Char>;
  using Regex = std::basic_regex<Char>;

  // With multiLine, "$" is the engine's multi-line end of line; without it, the pattern spells
  // that end out as a lookahead, for line terminators the engine's own "$" does not know.
  ReferenceRow(Char separator, Char quote, bool engineMultiLine, const Text& lineTerminators)
      : _quote(quote) {
    const Text s(1, separator);
    const Text q(1, quote);
    const Text end = engineMultiLine ? Text(1, Char('$')) : widen("(?=[") + lineTerminators + widen("]|$)");
    const auto flags = engineMultiLine ? std::regex_constants::ECMAScript | std::regex_constants::multiline
                                       : std::regex_constants::ECMAScript;
    _unquoted = Regex(widen("([^") + q + s + widen("]+)(?:") + s + widen("|") + end + widen(")"), flags);
    _quoted = Regex(q + widen("((?:") + q + widen("{2}|[^") + q + widen("])*)") + q + widen("(?:") + s +
                        widen("|") + end + widen(")"),
                    flags);
    _separator = Regex(s, std::regex_constants::ECMAScript);
    _quotePattern = Regex(q, std::regex_constants::ECMAScript);
  }

  // Fields, or nothing when the row is incomplete; throws Error("Invalid row!").
  std::optional<std::vector<Text>> parse(const Text& text) const {
    std::vector<Text> fields;
    Text rest = text;
    std::match_results<typename Text::const_iterator> match;
    for (;;) {
      if (rest.empty()) return fields;
      if (startsWith(rest, _separator, match)) {
        fields.emplace_back();
      } else if (startsWith(rest, _unquoted, match)) {
        fields.push_back(match[1].str());
      } else if (startsWith(rest, _quoted, match)) {
        fields.push_back(undoubled(match[1].str(), _quote));
      } else if (startsWith(rest, _quotePattern, match)) {
        return std::nullopt;
      } else {
        throw Error("Invalid row!");
      }
      rest.erase(0, static_cast<std::size_t>(match.length(0)));
    }
  }

 private:
  Char _quote;
  Regex _unquoted;
  Regex _quoted;
  Regex _separator;
  Regex _quotePattern;

  static Text widen(std::string_view ascii) { return Text(ascii.begin(), ascii.end()); }

  static bool startsWith(const Text& rest, const Regex& pattern,
                         std::match_results<typename Text::const_iterator>& match) {
    return std::regex_search(rest.cbegin(), rest.cend(), match, pattern,
                             std::regex_constants::match_continuous);
  }
};

// The lines of a text as a plain character loop: CR LF, LF and a lone CR end a line.
std::vector<std::string> referenceLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\r') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back(line);
      line.clear();
    } else {
      line.push_back(text[i]);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The line loop run literally: an open row is joined with the next line by a line feed and the
// whole row is parsed again.
std::vector<Fields> referenceRows(const ReferenceRow<char>& reference, bool allowMultiLine,
                                  const std::vector<std::string>& lines) {
  std::vector<Fields> rows;
  std::optional<std::string> open;
  for (const std::string& line : lines) {
    if (open) {
      *open += "\n" + line;
      if (auto fields = reference.parse(*open)) {
        rows.push_back(std::move(*fields));
        open.reset();
      }
      continue;
    }
    if (auto fields = reference.parse(line)) {
      rows.push_back(std::move(*fields));
    } else if (!allowMultiLine) {
      throw Error("Invalid row!");
    } else {
      open = line;
    }
  }
  if (open) throw Error("incomplete or invalid last row");
  return rows;
}

template <typename Parse>
Outcome outcomeOf(Parse parse) {
  Outcome outcome;
  try {
    parse(outcome);
  } catch (const Error& error) {
    outcome = Outcome{};
    outcome.failed = true;
    outcome.failure = error.what();
  }
  return outcome;
}

// Random text over the given symbols, 0 to maxLength of them.
template <typename Symbol>
std::vector<Symbol> randomSymbols(std::mt19937& random, const std::vector<Symbol>& alphabet,
                                  std::size_t maxLength) {
  std::uniform_int_distribution<std::size_t> length(0, maxLength);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::vector<Symbol> symbols(length(random));
  for (Symbol& symbol : symbols) symbol = alphabet[pick(random)];
  return symbols;
}

// The separator and quote appear more often than the rest, so quoted fields, doubled quotes and
// quotes after fields are common.
std::string asciiAlphabet(const Setting& setting) {
  return std::string{setting.separator,
                     setting.separator,
                     setting.quote,
                     setting.quote,
                     setting.quote,
                     '\r',
                     '\n',
                     ' ',
                     'a',
                     'b',
                     ',',
                     ';',
                     '"'};
}

TEST(CsvDifferential, rowScannerMatchesMultiLinePatterns) {
  for (const Setting& setting : settings) {
    SCOPED_TRACE(setting.name);
    const CSV csv(std::string(1, setting.separator), std::string(1, setting.quote), setting.allowMultiLine);
    const ReferenceRow<char> reference(setting.separator, setting.quote, true, "");
    const std::string alphabetText = asciiAlphabet(setting);
    const std::vector<char> alphabet(alphabetText.begin(), alphabetText.end());
    std::mt19937 random(20240611);
    int mismatches = 0;
    for (int i = 0; i < 200000 && mismatches < 5; ++i) {
      const std::vector<char> symbols = randomSymbols(random, alphabet, 10);
      const std::string text(symbols.begin(), symbols.end());
      const Outcome expected = outcomeOf([&](Outcome& out) { out.fields = reference.parse(text); });
      const Outcome actual = outcomeOf([&](Outcome& out) { out.fields = csv.parseIncompleteRow(text); });
      if (actual != expected) {
        ++mismatches;
        ADD_FAILURE() << "text \"" << escaped(text) << "\"\n  patterns: " << testing::PrintToString(expected)
                      << "\n  scanner:  " << testing::PrintToString(actual);
      }
    }
  }
}

// U+2028 and U+2029 end a line for "$" as well, which the library's multi-line mode does not
// know; the wide reference therefore spells "$" out as a lookahead over all four terminators.
TEST(CsvDifferential, rowScannerMatchesPatternsWithUnicodeLineSeparators) {
  const std::wstring terminators = L"\n\r\u2028\u2029";
  for (const Setting& setting : settings) {
    SCOPED_TRACE(setting.name);
    const CSV csv(std::string(1, setting.separator), std::string(1, setting.quote), setting.allowMultiLine);
    const ReferenceRow<wchar_t> reference(static_cast<wchar_t>(setting.separator),
                                          static_cast<wchar_t>(setting.quote), false, terminators);
    std::vector<char32_t> alphabet;
    for (char c : asciiAlphabet(setting)) alphabet.push_back(static_cast<char32_t>(c));
    alphabet.push_back(U'\u2028');  // line separator
    alphabet.push_back(U'\u2029');  // paragraph separator
    alphabet.push_back(U'\u00E9');  // e with acute accent, not a terminator
    auto toUtf8 = [](const std::u32string& text) {
      std::string out;
      for (char32_t c : text) {
        if (c < 0x80) {
          out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
          out.push_back(static_cast<char>(0xC0 | (c >> 6)));
          out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
          out.push_back(static_cast<char>(0xE0 | (c >> 12)));
          out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
          out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
      }
      return out;
    };
    std::mt19937 random(20240612);
    int mismatches = 0;
    for (int i = 0; i < 20000 && mismatches < 5; ++i) {
      const std::vector<char32_t> symbols = randomSymbols(random, alphabet, 10);
      const std::u32string text(symbols.begin(), symbols.end());
      const std::wstring wide(text.begin(), text.end());
      const Outcome expected = outcomeOf([&](Outcome& out) {
        if (auto fields = reference.parse(wide)) {
          out.fields.emplace();
          for (const std::wstring& field : *fields)
            out.fields->push_back(toUtf8({field.begin(), field.end()}));
        }
      });
      const std::string utf8 = toUtf8(text);
      const Outcome actual = outcomeOf([&](Outcome& out) { out.fields = csv.parseIncompleteRow(utf8); });
      if (actual != expected) {
        ++mismatches;
        ADD_FAILURE() << "text \"" << escaped(utf8) << "\"\n  patterns: " << testing::PrintToString(expected)
                      << "\n  scanner:  " << testing::PrintToString(actual);
      }
    }
  }
}

// The line loop keeps the fields and quote state of an open row instead of parsing it again for
// every line; here it meets the literal loop on short texts with several lines.
TEST(CsvDifferential, lineParserMatchesRowByRowReparse) {
  for (const Setting& setting : settings) {
    SCOPED_TRACE(setting.name);
    const CSV csv(std::string(1, setting.separator), std::string(1, setting.quote), setting.allowMultiLine);
    const ReferenceRow<char> reference(setting.separator, setting.quote, true, "");
    const std::string alphabetText = asciiAlphabet(setting) + "\n\r\n";
    const std::vector<char> alphabet(alphabetText.begin(), alphabetText.end());
    std::mt19937 random(20240613);
    int mismatches = 0;
    for (int i = 0; i < 30000 && mismatches < 5; ++i) {
      const std::vector<char> symbols = randomSymbols(random, alphabet, 14);
      const std::string text(symbols.begin(), symbols.end());
      const Outcome expected = outcomeOf([&](Outcome& out) {
        out.rows = referenceRows(reference, setting.allowMultiLine, referenceLines(text));
      });
      const Outcome fromLines = outcomeOf([&](Outcome& out) { out.rows = csv.parseLines(splitLines(text)); });
      const Outcome fromText = outcomeOf([&](Outcome& out) {
        csv.parseText(text, [&](Fields&& row) {
          out.rows.push_back(std::move(row));
          return true;
        });
      });
      if (fromLines != expected || fromText != expected) {
        ++mismatches;
        ADD_FAILURE() << "text \"" << escaped(text)
                      << "\"\n  literal loop: " << testing::PrintToString(expected)
                      << "\n  parseLines:   " << testing::PrintToString(fromLines)
                      << "\n  parseText:    " << testing::PrintToString(fromText);
      }
    }
  }
}

// Longer texts, mostly letters and spaces, so that fields run over the scanner's sixteen-byte
// steps and end anywhere within them. The scanner's plain flag only ever marks fields that the
// cell rewrite leaves as they are.
TEST(CsvDifferential, longFieldsMatchTheLiteralLoopAndPlainFieldsNeedNoRewrite) {
  struct PlainCheck {
    int plainFields = 0;
    int wrong = 0;
    void field(std::string_view text, bool /*inPlace*/, bool plain) {
      if (!plain) return;
      ++plainFields;
      const bool edge = !text.empty() && (static_cast<unsigned char>(text.front()) <= ' ' ||
                                          static_cast<unsigned char>(text.back()) <= ' ');
      if (!Sheet::isConvertedCellText(text) || edge || text.find_first_of("\t\n") != std::string_view::npos ||
          text.find("  ") != std::string_view::npos) {
        ++wrong;
      }
    }
    bool endRow() { return true; }
  };
  for (const Setting& setting : settings) {
    SCOPED_TRACE(setting.name);
    const CSV csv(std::string(1, setting.separator), std::string(1, setting.quote), setting.allowMultiLine);
    const ReferenceRow<char> reference(setting.separator, setting.quote, true, "");
    const std::string alphabetText =
        asciiAlphabet(setting) + "\t\n\r" + std::string(12, 'a') + std::string(6, ' ');
    const std::vector<char> alphabet(alphabetText.begin(), alphabetText.end());
    std::mt19937 random(20240614);
    int mismatches = 0;
    PlainCheck check;
    for (int i = 0; i < 20000 && mismatches < 5; ++i) {
      const std::vector<char> symbols = randomSymbols(random, alphabet, 90);
      const std::string text(symbols.begin(), symbols.end());
      const Outcome expected = outcomeOf([&](Outcome& out) {
        out.rows = referenceRows(reference, setting.allowMultiLine, referenceLines(text));
      });
      const Outcome fromText = outcomeOf([&](Outcome& out) {
        csv.parseText(text, [&](Fields&& row) {
          out.rows.push_back(std::move(row));
          return true;
        });
      });
      try {
        csv.scanText(text, check);
      } catch (const Error&) {
      }
      if (fromText != expected) {
        ++mismatches;
        ADD_FAILURE() << "text \"" << escaped(text)
                      << "\"\n  literal loop: " << testing::PrintToString(expected)
                      << "\n  parseText:    " << testing::PrintToString(fromText);
      }
    }
    EXPECT_GT(check.plainFields, 0);
    EXPECT_EQ(check.wrong, 0);
  }
}

}  // namespace
}  // namespace vellor

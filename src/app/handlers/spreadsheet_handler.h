#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellor {

class Sheet;

constexpr std::string_view briefingsWrittenMessage = "Briefingen zijn aangemaakt";
constexpr std::string_view wrongColumnCountMessage = "Check of het aantal kollommen kloppen!";
constexpr std::size_t expectedHeaderCount = 14;

// One briefing run: reads each chosen file and writes its first sheet as a briefing next to the
// first chosen file.
class SpreadsheetHandler {
 public:
  explicit SpreadsheetHandler(std::string path) : filePath(std::move(path)) {}

  // "Briefingen zijn aangemaakt" or "Check of het aantal kollommen kloppen!"; other failures are
  // raised.
  [[nodiscard]] std::string makeBriefingFiles(const std::vector<std::string>& files) const;
  // Writes "briefing_<name>.txt" into the folder of filePath, replacing an earlier one in one step.
  void writeNewSheet(const std::vector<std::vector<std::string>>& rows, std::string_view name) const;

  const std::string filePath;

 private:
  // Writes the finished briefing text; makeBriefingFiles builds it straight from the sheet.
  // Writes the rows as the briefing "briefing_" + name + ".txt"; `rewriteLineBreaks` turns the
  // line-break marker into "[LF]".
  void _writeBriefing(const std::vector<std::vector<std::string>>& rows, bool rewriteLineBreaks,
                      std::string_view name) const;
  // The same, straight from the rows of a sheet with the line-break marker rewritten.
  void _writeBriefing(const Sheet& sheet, std::string_view name) const;
  [[nodiscard]] std::string _briefingPath(std::string_view name) const;
};

}  // namespace vellor

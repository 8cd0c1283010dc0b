/*
 * Checks how RunFailureText sorts a failed file into a FailureKind and words it as a Dutch "Fout:"
 * line, and how it words a wrong column count. Each case pairs a file path, the step the failure
 * came in and a stored exception with the expected kind and line. One table therefore covers the
 * exception types, errno values and steps that decide the kind. The expected lines start with the
 * file's own name, cut from a path with backslashes or forward slashes.
 */
#include "app/pages/run_failure_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <exception>
#include <new>
#include <string>

#include "core/errors.h"

namespace vellor {
namespace {

using Step = FileFailure::Step;

TEST(RunFailureText, everyKindOfFailureHasItsDutchLine) {
  // rule only labels the case in failure output through SCOPED_TRACE; it plays no part in the
  // check.
  struct Case {
    const char* rule;
    std::string file;
    Step step;
    // Held as a std::exception_ptr so std::bad_alloc and the program's own error types fit in one
    // field.
    std::exception_ptr error;
    FailureKind kind;
    std::string line;
  };
  // Passed to every line call, but only the lines about writing the briefing show it in the
  // expected text.
  const std::string folder = "C:\\data";
  // Keeps each raised value's own type inside the exception_ptr, since the kind turns on that
  // type: a FileInUseError and a FileSystemError, both with EACCES at the write step, give
  // different kinds.
  const auto error = [](auto raised) { return std::make_exception_ptr(raised); };
  // The same "Cannot read file" FileSystemError means noAccess with EIO but damaged with no errno.
  // At the write step, EIO and EISDIR mean the briefing cannot be written, ENOSPC and EDQUOT mean
  // a full disk, and EACCES, EPERM and EROFS mean the folder cannot be written. std::bad_alloc
  // means too little memory at every step. "Unhandled format" at the open step is a legacy
  // workbook for .xls and an unsupported extension for .pdf. EDQUOT is not defined on every
  // platform, so its case exists only where it is.
  const Case cases[] = {
      {"a file that is gone", "C:\\data\\week-14.csv", Step::read,
       error(FileSystemError("Cannot open file, path = 'C:\\data\\week-14.csv'", ENOENT)),
       FailureKind::notFound, "Fout: week-14.csv: het bestand bestaat niet (meer)"},
      {"a folder on the path that is gone", "/data/old/week.csv", Step::read,
       error(FileSystemError("Cannot open file", ENOTDIR)), FailureKind::notFound,
       "Fout: week.csv: het bestand bestaat niet (meer)"},
      {"no access", "C:\\data\\week.xlsx", Step::read, error(FileSystemError("Cannot open file", EACCES)),
       FailureKind::noAccess,
       "Fout: week.xlsx: het bestand kan niet worden geopend; is het nog open in een ander programma?"},
      {"a read that breaks off", "C:\\data\\week.ods", Step::read,
       error(FileSystemError("Cannot read file", EIO)), FailureKind::noAccess,
       "Fout: week.ods: het bestand kan niet worden geopend; is het nog open in een ander programma?"},
      {"protected with a password", "C:\\data\\geheim.xlsx", Step::read,
       error(PasswordProtectedError("'geheim.xlsx' is protected with a password")),
       FailureKind::passwordProtected,
       "Fout: geheim.xlsx: het bestand is beveiligd met een wachtwoord; sla het op zonder wachtwoord en kies "
       "het "
       "opnieuw"},
      {"a legacy workbook renamed to xlsx", "C:\\data\\oud.xlsx", Step::read,
       error(LegacyWorkbookError("'oud.xlsx' is a legacy binary workbook (xls)")),
       FailureKind::legacyWorkbook,
       "Fout: oud.xlsx: dit is een oud Excel-bestand (xls); sla het op als xlsx en kies het opnieuw"},
      {"a legacy workbook under its own extension", "C:\\data\\oud.XLS", Step::open,
       error(Error("Unhandled format '.xls'.")), FailureKind::legacyWorkbook,
       "Fout: oud.XLS: dit is een oud Excel-bestand (xls); sla het op als xlsx en kies het opnieuw"},
      {"text that is not UTF-8", "C:\\data\\week.csv", Step::read,
       error(TextEncodingError("Failed to decode data using encoding 'utf-8'")), FailureKind::notUtf8Text,
       "Fout: week.csv: het bestand is geen UTF-8-tekst; sla het in Excel op als 'CSV UTF-8 (door komma's "
       "gescheiden)' en kies het opnieuw"},
      {"a tab-separated file that is not UTF-8", "/data/week.TSV", Step::read,
       error(TextEncodingError("Failed to decode data using encoding 'utf-8'")), FailureKind::notUtf8Text,
       "Fout: week.TSV: het bestand is geen UTF-8-tekst; sla het in Excel op als 'CSV UTF-8 (door komma's "
       "gescheiden)' en kies het opnieuw"},
      {"bytes that are not what the extension promised", "C:\\data\\week.csv", Step::read,
       error(FileSystemError("Cannot read file")), FailureKind::damaged,
       "Fout: week.csv: het bestand is beschadigd of geen spreadsheet"},
      {"a delimited row that never ends", "C:\\data\\week.csv", Step::read,
       error(Error("incomplete or invalid last row")), FailureKind::damaged,
       "Fout: week.csv: het bestand is beschadigd of geen spreadsheet"},
      {"no workbook inside", "C:\\data\\week.xlsx", Step::read,
       error(UnsupportedError("Spreadsheet format unsupported")), FailureKind::damaged,
       "Fout: week.xlsx: het bestand is beschadigd of geen spreadsheet"},
      {"malformed XML", "C:\\data\\week.ods", Step::read, error(XmlError("mismatched tag")),
       FailureKind::damaged, "Fout: week.ods: het bestand is beschadigd of geen spreadsheet"},
      {"an index out of range is damage, not a limit", "C:\\data\\week.xlsx", Step::read,
       error(RangeError("Shared-string index 9 is outside the list")), FailureKind::damaged,
       "Fout: week.xlsx: het bestand is beschadigd of geen spreadsheet"},
      {"an extension that is not read", "C:\\data\\notes.pdf", Step::open,
       error(Error("Unhandled format '.pdf'.")), FailureKind::unsupportedExtension,
       "Fout: notes.pdf: dit soort bestand wordt niet ondersteund"},
      {"over a limit", "C:\\data\\huge.xlsx", Step::read, error(LimitError("Sheet 'a' is too large")),
       FailureKind::tooLarge, "Fout: huge.xlsx: het bestand is te groot om te lezen"},
      {"out of memory while reading", "C:\\data\\huge.ods", Step::read, error(std::bad_alloc()),
       FailureKind::notEnoughMemory, "Fout: huge.ods: er is niet genoeg geheugen om dit bestand te lezen"},
      {"out of memory while writing", "C:\\data\\huge.ods", Step::write, error(std::bad_alloc()),
       FailureKind::notEnoughMemory, "Fout: huge.ods: er is niet genoeg geheugen om dit bestand te lezen"},
      {"out of memory between the steps", "C:\\data\\huge.ods", Step::other, error(std::bad_alloc()),
       FailureKind::notEnoughMemory, "Fout: huge.ods: er is niet genoeg geheugen om dit bestand te lezen"},
      {"an empty first sheet", "C:\\data\\leeg.csv", Step::headers, error(StateError("No element")),
       FailureKind::emptySheet, "Fout: leeg.csv: het eerste werkblad is leeg"},
      {"a briefing that cannot be written for another reason", "C:\\data\\week.csv", Step::write,
       error(FileSystemError("Cannot write 'C:\\data\\briefing_week.txt': Input/output error", EIO)),
       FailureKind::briefingNotWritable,
       "Fout: week.csv: de briefing kan niet worden geschreven in C:\\data"},
      {"a briefing in the place of a folder", "C:\\data\\week.csv", Step::write,
       error(FileSystemError("Cannot write 'C:\\data\\briefing_week.txt': it is a folder", EISDIR)),
       FailureKind::briefingNotWritable,
       "Fout: week.csv: de briefing kan niet worden geschreven in C:\\data"},
      {"a full disk", "C:\\data\\week.csv", Step::write,
       error(FileSystemError("Cannot write 'C:\\data\\briefing_week.txt': No space left on device", ENOSPC)),
       FailureKind::diskFull, "Fout: week.csv: de schijf is vol; maak ruimte vrij en probeer het opnieuw"},
#ifdef EDQUOT
      {"the operator's share of the disk used up", "C:\\data\\week.csv", Step::write,
       error(FileSystemError("Cannot write 'C:\\data\\briefing_week.txt': Disk quota exceeded", EDQUOT)),
       FailureKind::diskFull, "Fout: week.csv: de schijf is vol; maak ruimte vrij en probeer het opnieuw"},
#endif
      {"no right to write in the folder", "C:\\data\\week.csv", Step::write,
       error(FileSystemError("Cannot write 'C:\\data\\briefing_week.txt': Permission denied", EACCES)),
       FailureKind::folderNotWritable,
       "Fout: week.csv: in C:\\data mag niet worden geschreven; kies bestanden in een map waar dat wel mag"},
      {"a folder the system does not let be changed", "C:\\data\\week.csv", Step::write,
       error(FileSystemError("Cannot write 'C:\\data\\briefing_week.txt': Operation not permitted", EPERM)),
       FailureKind::folderNotWritable,
       "Fout: week.csv: in C:\\data mag niet worden geschreven; kies bestanden in een map waar dat wel mag"},
      {"a read-only share", "C:\\data\\week.csv", Step::write,
       error(FileSystemError("Cannot write 'C:\\data\\briefing_week.txt': Read-only file system", EROFS)),
       FailureKind::folderNotWritable,
       "Fout: week.csv: in C:\\data mag niet worden geschreven; kies bestanden in een map waar dat wel mag"},
      {"a briefing held open by another program", "C:\\data\\week.12.csv", Step::write,
       error(FileInUseError("Cannot write 'C:\\data\\briefing_week.12.txt': Permission denied", EACCES)),
       FailureKind::briefingInUse,
       "Fout: week.12.csv: de briefing briefing_week.12.txt is nog open in een ander programma; sluit hem en "
       "probeer het opnieuw"},
      {"a path with forward slashes", "/home/op/week.csv", Step::read,
       error(FileSystemError("Cannot open file", ENOENT)), FailureKind::notFound,
       "Fout: week.csv: het bestand bestaat niet (meer)"},
  };
  for (const Case& c : cases) {
    // Attaches the rule to any failing expectation in this pass; otherwise the loop would report
    // only the line of the check.
    SCOPED_TRACE(c.rule);
    // The path, the step and the stored exception go in that order, and the same failure feeds
    // both checks.
    const FileFailure failure{c.file, c.step, c.error};
    // The kind is checked on its own, so a wrong classification can be told apart from a wrong
    // wording.
    EXPECT_EQ(RunFailureText::kindOf(failure), c.kind);
    // For week.12.csv the expected briefing name keeps .12, and only .csv becomes .txt. oud.XLS
    // keeps its upper case in the line.
    EXPECT_EQ(RunFailureText::line(failure, folder), c.line);
  }
}

// The expected count is not part of the input: every line says 14 verwacht, and a count of 1 takes
// the singular kolom instead of kolommen.
TEST(RunFailureText, wrongColumnCountNamesTheFileAndBothCounts) {
  struct Case {
    const char* rule;
    WrongColumnCount wrong;
    const char* line;
  };
  // Only the file's name shows, cut from a backslash or a forward-slash path, followed by the
  // count that was found.
  const Case cases[] = {
      {"too few", {"C:\\data\\week-12.xlsx", 13}, "week-12.xlsx heeft 13 kolommen; 14 verwacht"},
      {"too many", {"/data/week-13.ods", 15}, "week-13.ods heeft 15 kolommen; 14 verwacht"},
      {"one column", {"C:\\data\\lijst.csv", 1}, "lijst.csv heeft 1 kolom; 14 verwacht"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    EXPECT_EQ(RunFailureText::wrongColumnCountLine(c.wrong), c.line);
  }
}

}  // namespace
}  // namespace vellor

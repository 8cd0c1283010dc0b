// The Dutch lines that name a run's failures on the page.
#include "app/pages/run_failure_text.h"

#include <cerrno>
#include <exception>

#include "core/errors.h"
#include "core/extensions/file_extension.h"
#include "spreadsheet/spreadsheet.h"

namespace vellor {

namespace {

constexpr std::string_view errorLinePrefix = "Fout: ";

FailureKind readFailureKind(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const TextEncodingError&) {
    // Delimited text in another encoding (Windows-1252, or UTF-16 as Excel's "Unicode-tekst").
    return FailureKind::notUtf8Text;
  } catch (const FileSystemError& failure) {
    if (failure.osError() == ENOENT || failure.osError() == ENOTDIR) return FailureKind::notFound;
    // Without a system error the bytes were read but are not what the extension promised.
    return failure.osError() != 0 ? FailureKind::noAccess : FailureKind::damaged;
  } catch (const PasswordProtectedError&) {
    return FailureKind::passwordProtected;
  } catch (const LegacyWorkbookError&) {
    return FailureKind::legacyWorkbook;
  } catch (const LimitError&) {
    return FailureKind::tooLarge;
  } catch (...) {
    return FailureKind::damaged;
  }
}

// Told by the system's reason, as far as the operator can do something about it.
FailureKind writeFailureKind(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const FileInUseError&) {
    return FailureKind::briefingInUse;
  } catch (const FileSystemError& failure) {
    switch (failure.osError()) {
      case ENOSPC:
#ifdef EDQUOT
      case EDQUOT:  // the operator's share of the disk is full
#endif
        return FailureKind::diskFull;
      case EACCES:
      case EPERM:
      case EROFS:
        return FailureKind::folderNotWritable;
      default:
        return FailureKind::briefingNotWritable;
    }
  } catch (...) {
    return FailureKind::briefingNotWritable;
  }
}

}  // namespace

FailureKind RunFailureText::kindOf(const FileFailure& failure) {
  // Memory can run out in any step; what helps is the same whichever it was.
  if (failure.outOfMemory()) return FailureKind::notEnoughMemory;
  switch (failure.step) {
    case FileFailure::Step::open:
      // An old Excel file chosen under its own extension gets the advice that helps.
      return Spreadsheet::extensionOf(failure.file) == "xls" ? FailureKind::legacyWorkbook
                                                             : FailureKind::unsupportedExtension;
    case FileFailure::Step::read:
      return readFailureKind(failure.error);
    case FileFailure::Step::headers:
      return FailureKind::emptySheet;
    case FileFailure::Step::write:
      return writeFailureKind(failure.error);
    case FileFailure::Step::other:
      return FailureKind::damaged;
  }
  return FailureKind::damaged;
}

std::string RunFailureText::sentence(FailureKind kind, std::string_view briefingFolder,
                                     std::string_view briefingName) {
  switch (kind) {
    case FailureKind::notFound:
      return "het bestand bestaat niet (meer)";
    case FailureKind::noAccess:
      return "het bestand kan niet worden geopend; is het nog open in een ander programma?";
    case FailureKind::passwordProtected:
      return "het bestand is beveiligd met een wachtwoord; sla het op zonder wachtwoord en kies het opnieuw";
    case FailureKind::legacyWorkbook:
      return "dit is een oud Excel-bestand (xls); sla het op als xlsx en kies het opnieuw";
    case FailureKind::damaged:
      return "het bestand is beschadigd of geen spreadsheet";
    case FailureKind::notUtf8Text:
      return "het bestand is geen UTF-8-tekst; sla het in Excel op als 'CSV UTF-8 (door komma's gescheiden)' "
             "en "
             "kies het opnieuw";
    case FailureKind::unsupportedExtension:
      return "dit soort bestand wordt niet ondersteund";
    case FailureKind::tooLarge:
      return "het bestand is te groot om te lezen";
    case FailureKind::notEnoughMemory:
      return "er is niet genoeg geheugen om dit bestand te lezen";
    case FailureKind::emptySheet:
      return "het eerste werkblad is leeg";
    case FailureKind::briefingNotWritable:
      return "de briefing kan niet worden geschreven in " + std::string(briefingFolder);
    case FailureKind::diskFull:
      return "de schijf is vol; maak ruimte vrij en probeer het opnieuw";
    case FailureKind::folderNotWritable:
      return "in " + std::string(briefingFolder) +
             " mag niet worden geschreven; kies bestanden in een map waar dat wel mag";
    case FailureKind::briefingInUse:
      return "de briefing " + std::string(briefingName) +
             " is nog open in een ander programma; sluit hem en probeer het opnieuw";
  }
  return "het bestand is beschadigd of geen spreadsheet";
}

std::string RunFailureText::line(const FileFailure& failure, std::string_view briefingFolder) {
  std::string text(errorLinePrefix);
  text += FileExtension::getName(failure.file);
  text += ": ";
  text +=
      sentence(kindOf(failure), briefingFolder,
               SpreadsheetHandler::briefingFileName(FileExtension::getNameWithoutExtension(failure.file)));
  return text;
}

std::string RunFailureText::wrongColumnCountLine(const WrongColumnCount& wrong) {
  std::string text(FileExtension::getName(wrong.file));
  text += " heeft " + std::to_string(wrong.headers) + (wrong.headers == 1 ? " kolom" : " kolommen");
  text += "; " + std::to_string(expectedHeaderCount) + " verwacht";
  return text;
}

}  // namespace vellor

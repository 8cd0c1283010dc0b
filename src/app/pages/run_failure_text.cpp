// The Dutch lines that name a run's failures on the page.
#include "app/pages/run_failure_text.h"

#include <cerrno>
#include <exception>

#include "app/pages/home_page_texts.h"
#include "core/errors.h"
#include "core/extensions/file_extension.h"
#include "spreadsheet/spreadsheet.h"

namespace vellor {

namespace {

using Texts = HomePageTexts;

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
      return Texts::notFound;
    case FailureKind::noAccess:
      return Texts::noAccess;
    case FailureKind::passwordProtected:
      return Texts::passwordProtected;
    case FailureKind::legacyWorkbook:
      return Texts::legacyWorkbook;
    case FailureKind::damaged:
      return Texts::damaged;
    case FailureKind::notUtf8Text:
      return Texts::notUtf8Text;
    case FailureKind::unsupportedExtension:
      return Texts::unsupportedExtension;
    case FailureKind::tooLarge:
      return Texts::tooLarge;
    case FailureKind::notEnoughMemory:
      return Texts::notEnoughMemory;
    case FailureKind::emptySheet:
      return Texts::emptySheet;
    case FailureKind::briefingNotWritable:
      return Texts::briefingNotWritable + std::string(briefingFolder);
    case FailureKind::diskFull:
      return Texts::diskFull;
    case FailureKind::folderNotWritable:
      return Texts::folderNotWritablePrefix + std::string(briefingFolder) + Texts::folderNotWritable;
    case FailureKind::briefingInUse:
      return Texts::briefingInUsePrefix + std::string(briefingName) + Texts::briefingInUse;
  }
  return Texts::damaged;
}

std::string RunFailureText::line(const FileFailure& failure, std::string_view briefingFolder) {
  std::string text(Texts::errorLinePrefix);
  text += FileExtension::getName(failure.file);
  text += ": ";
  text +=
      sentence(kindOf(failure), briefingFolder,
               SpreadsheetHandler::briefingFileName(FileExtension::getNameWithoutExtension(failure.file)));
  return text;
}

std::string RunFailureText::wrongColumnCountLine(const WrongColumnCount& wrong) {
  std::string text(FileExtension::getName(wrong.file));
  text += Texts::has + std::to_string(wrong.headers) + ' ' +
          (wrong.headers == 1 ? Texts::column : Texts::columns);
  text += "; " + std::to_string(expectedHeaderCount) + Texts::expected;
  return text;
}

}  // namespace vellor

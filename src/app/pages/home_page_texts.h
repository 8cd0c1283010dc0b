// Every text the home page puts on the screen, in one place for a reviewer or a translator.
#pragma once

#include <string_view>

#include "app/handlers/spreadsheet_handler.h"

namespace vellor {

// The home page's screen texts, Dutch but for the title and a chosen file's "File: '" form. Both
// windows and the page state take them from here; texts built from pieces show the whole line in
// their comment.
struct HomePageTexts {
  // The title bar and the window's caption.
  static constexpr const char* title = "Vellor - briefing generator";

  // The panels' fixed texts, top to bottom.
  static constexpr const char* chooseLabel = "Kies de briefingen";
  static constexpr const char* chooseButton = "Kies";
  // Under "Kies" after a run that wrote its briefings, until the next choice.
  static constexpr const char* folderLink = "open de map met de briefingen";
  static constexpr const char* chosenLabel = "gekozen briefingen:";
  static constexpr const char* makeButton = "maak de upload files";

  // What a screen reader says a button does, beyond its text.
  static constexpr const char* chooseButtonDescription = "Opent een venster om de briefingen te kiezen";
  static constexpr const char* folderLinkDescription =
      "Opent de map met de briefingen in de bestandsbeheerder";
  static constexpr const char* makeButtonDescription = "Maakt de briefingbestanden van de gekozen briefingen";

  // A chosen file's line: "File: '" + its path + "'", then, once its check has found something,
  // " \u2014 " (em dash) and what it found: "14 kolommen, 1.203 rijen", "13 kolommen; 14
  // verwacht", or a failure's sentence up to its advice; "wordt gecontroleerd\u2026" (ellipsis)
  // while a large file is checked.
  static constexpr const char* chosenFilePrefix = "File: '";
  static constexpr const char* verdictSeparator = " \u2014 ";
  static constexpr const char* checking = "wordt gecontroleerd\u2026";
  static constexpr const char* column = "kolom";
  static constexpr const char* columns = "kolommen";
  static constexpr const char* row = "rij";
  static constexpr const char* rows = "rijen";
  // "; 14 verwacht": after a count of columns other than 14.
  static constexpr const char* expected = " verwacht";

  // "Bezig: 3 van 10 \u2014 week-12.xlsx": the progress of a run that takes long.
  static constexpr const char* progressPrefix = "Bezig: ";
  static constexpr const char* progressOf = " van ";
  static constexpr const char* progressSeparator = " \u2014 ";

  // The run's own messages, which the command line prints as well; the run returns them.
  static constexpr std::string_view briefingsWritten =
      briefingsWrittenMessage;  // "Briefingen zijn aangemaakt"
  // "Check of het aantal kollommen kloppen!"
  static constexpr std::string_view wrongColumnCount = wrongColumnCountMessage;
  // "week-12.xlsx heeft 13 kolommen; 14 verwacht": the line under the message for the file that
  // stopped the run on its headers (counted without a thousands separator).
  static constexpr const char* has = " heeft ";
  // "De briefingen staan in " + the folder: the line under the message of a run that wrote them all.
  static constexpr const char* folderLinePrefix = "De briefingen staan in ";

  // A failed run's line: "Fout: " + the file's name + ": " + the sentence for its kind of failure.
  static constexpr const char* errorLinePrefix = "Fout: ";
  static constexpr const char* notFound = "het bestand bestaat niet (meer)";
  static constexpr const char* noAccess =
      "het bestand kan niet worden geopend; is het nog open in een ander programma?";
  static constexpr const char* passwordProtected =
      "het bestand is beveiligd met een wachtwoord; sla het op zonder wachtwoord en kies het opnieuw";
  static constexpr const char* legacyWorkbook =
      "dit is een oud Excel-bestand (xls); sla het op als xlsx en kies het opnieuw";
  static constexpr const char* damaged = "het bestand is beschadigd of geen spreadsheet";
  static constexpr const char* notUtf8Text =
      "het bestand is geen UTF-8-tekst; sla het in Excel op als 'CSV UTF-8 (door komma's gescheiden)' en "
      "kies "
      "het opnieuw";
  static constexpr const char* unsupportedExtension = "dit soort bestand wordt niet ondersteund";
  static constexpr const char* tooLarge = "het bestand is te groot om te lezen";
  static constexpr const char* notEnoughMemory = "er is niet genoeg geheugen om dit bestand te lezen";
  static constexpr const char* emptySheet = "het eerste werkblad is leeg";
  // Followed by the folder the run writes into.
  static constexpr const char* briefingNotWritable = "de briefing kan niet worden geschreven in ";
  static constexpr const char* diskFull = "de schijf is vol; maak ruimte vrij en probeer het opnieuw";
  // "in " + the briefings' folder + " mag niet worden geschreven; ...".
  static constexpr const char* folderNotWritablePrefix = "in ";
  static constexpr const char* folderNotWritable =
      " mag niet worden geschreven; kies bestanden in een map waar dat wel mag";
  // "de briefing " + the briefing's file name + " is nog open in een ander programma; ...".
  static constexpr const char* briefingInUsePrefix = "de briefing ";
  static constexpr const char* briefingInUse =
      " is nog open in een ander programma; sluit hem en probeer het opnieuw";
  // A failure's sentence ends its description of what went wrong here; the advice follows.
  static constexpr std::string_view adviceSeparator = "; ";
};

}  // namespace vellor

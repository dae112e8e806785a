#pragma once
// The application as a whole: its name, and how bytes from the genotype file
// are shown in the window.

class QString;

namespace migrastat::app {

// The title of the task button and of every message box.
inline constexpr const char* kApplicationTitle = "Migrastat " MIGRASTAT_VERSION_TEXT;

// Names the running application; call once the QApplication exists.
void initialiseApplication();

// Log lines and labels come from the genotype file as bytes: shown as names
// are written everywhere outside the report (text/written_text.h).
QString displayText(const char* text, long long size);

}  // namespace migrastat::app

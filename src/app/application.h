#pragma once

class QString;

namespace migrastat::app {

// The title of the task button and of every message box.
inline constexpr const char* kApplicationTitle = "Migrastat " MIGRASTAT_VERSION_TEXT;

// Names the running application; call once the QApplication exists.
void initialiseApplication();

// Log lines and labels come from the genotype file as bytes: UTF-8 when they
// decode as such, otherwise taken as Latin-1 so that no byte is lost.
QString displayText(const char* text, long long size);

}  // namespace migrastat::app

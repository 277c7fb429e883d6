// The texts the uninstaller shows: built in, or taken from the language
// table the setup stored in the data file ("068" to "071", which the setup
// itself does not use), and the closing message put together from the run's
// report.
#pragma once

#include <string>

#include "uninstall/RemovalPlan.h"

namespace anz {

struct UninstallTexts {
  std::string Question;  // "068"; "%s" is the product name
  std::string Progress;  // "069"; the progress window's caption, "%s" the product name
  std::string Done;      // "070"; "%s" the product name
  std::string Restart;   // "071"
};

// The built-in texts, with every text the stored table ("id=text" items of
// a comma list) defines for "068" to "071" put in their place.
UninstallTexts ReadUninstallTexts(const std::string& languageText);

// The first "%s" of `format` replaced by `value`.
std::string FormatText(const std::string& format, const std::string& value);

// The message at the end of an interactive run: the product was removed;
// a restart finishes the job; folders kept because they hold files of the
// user's own; what could not be removed.
std::string ClosingMessage(const UninstallTexts& texts, const std::string& productName,
                           const RemovalReport& report);

// The messages that end a run before anything is removed.
std::string MissingDataMessage(const std::string& dataPath);
std::string DamagedDataMessage(const std::string& dataPath, const std::string& detail);

}  // namespace anz

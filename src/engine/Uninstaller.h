// The last step of the installation run: the uninstall program, its
// shortcut, the Uninstall registry key and the uninstall data file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/CompileInfo.h"
#include "engine/InstallParms.h"
#include "engine/Shortcuts.h"
#include "engine/UnsLib.h"
#include "engine/VirtualFolder.h"
#include "lang/LanguagePack.h"

namespace anz {

// The uninstaller shortcut's name. With a language chosen, a name holding
// 卸载 loses its first four bytes and gets the language's word for it in
// front; when the language has no such word the configured name is kept.
std::string UninstallerShortcutName(const std::string& configuredName,
                                    const std::string& languageName,
                                    const std::string& translatedWord);

// Everything WriteUninstaller reads.
struct UninstallerSources {
  const TCompileInfo& Config;
  const TINSTALL_PROCESS_PARMS& Parms;
  const std::vector<std::uint8_t>& Image;  // the UninstallerImage, written unchanged
  const LanguagePack& Language;
  const FolderEnvironment& Environment;
  const ShortcutBases& Bases;
};

// Does nothing unless the configuration enables the uninstaller. Throws
// Error when the program file or the data file cannot be
// written (the run then does not complete).
void WriteUninstaller(const UninstallerSources& sources, TUnsLib& uns);

}  // namespace anz

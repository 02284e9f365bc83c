#pragma once
#include <QString>

// The folder the program keeps its own files in (INI files, logs, sample books).
// The executable's folder when it is writable (a per-user install), else
// ~/.local/share/MhDesktop. The environment variable MH_PROGRAM_DIR overrides
// both, so tests can point the program at a temporary folder.
namespace ProgramDir {

// Absolute path without a trailing separator; created when missing.
QString path();

// Forget the cached folder (tests change MH_PROGRAM_DIR between cases).
void reset();

}  // namespace ProgramDir

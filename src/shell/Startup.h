#pragma once
// The program's start: paths, the INI write test, the font test, the start
// window, then the main window and the message loop.
#include <functional>

class QApplication;
class TBookState;
class TFormRegistry;

// True when some installed font writes Simplified Chinese.
bool HasSimplifiedChineseFont();

// Steps before any window: the global paths, the INI test and the font test.
// False when the program must end (the reason has been shown).
bool PrepareProgram(const std::function<bool()> &hasChineseFont = HasSimplifiedChineseFont);

// The whole start and the message loop; returns the program's exit code.
// prepareBook fills the main window's book state with the routines of the
// libraries above this one (the print-layout rewrite).
int RunProgram(QApplication &app, const TFormRegistry &registry,
               const std::function<void(TBookState &)> &prepareBook = {});

#pragma once
// The one place where a user's action runs: a check that stopped silently ends
// it without a word, a database failure is shown and logged, nothing escapes
// into Qt's event loop.
#include <functional>

class QWidget;

void RunAction(const std::function<void()> &action, QWidget *owner);

#pragma once
#include <functional>

class QWidget;

// Runs what a click or a key asked for inside a Qt event handler: a DbError or
// any other failure is shown as a warning (owner: the widget), StopSilently
// ends the action quietly; nothing escapes into Qt. True when it ran through.
bool guardAction(QWidget *owner, const std::function<void()> &action);

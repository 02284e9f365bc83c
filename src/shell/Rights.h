#pragma once
// The menu rule: which of the main window's actions a user's rights enable.
#include <QHash>
#include <QString>

class TBookState;

// Enabled state of every action the rights govern, by action object name. A
// book without users (single-user) enables them all; a book with users enables
// only what the logged-in user's rights allow, nothing without a login.
QHash<QString, bool> ActionStates(const TBookState &state);
// One action's state; actions the rights do not govern are always allowed.
bool ActionAllowed(const TBookState &state, const QString &actionName);

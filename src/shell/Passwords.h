#pragma once
// The stored form of a login password: a libsodium Argon2id string, checked in
// constant time. Books of earlier versions kept the password as typed; such a
// value is told apart by its form and compared as typed.
#include <QString>

namespace Passwords {

// The stored form of a password (a fresh salt every time). Throws std::runtime_error
// when the hash cannot be made (out of memory).
QString Hash(const QString &typed);
// True when the stored value is a hash (not a password as typed).
bool IsHashed(const QString &stored);
// True when typed matches stored, letter case included. needsRehash is set when
// stored was a typed password that matched: the caller replaces it by Hash(typed).
bool Verify(const QString &stored, const QString &typed, bool &needsRehash);
// Overwrites a password's characters before the string goes.
void Wipe(QString &typed);

}  // namespace Passwords

#pragma once

#include <QString>

// Login passwords as they are stored: a salted, slow hash (Argon2id), never
// the password itself. Logins have always ignored the letter case of Latin
// letters, so the hash is of the password with those in lower case.
namespace Passwords {

QString Hash(const QString &password);
// Whether a typed password matches a stored one: a hash, or the plain text
// that older databases hold (compared as the login always compared it).
bool Matches(const QString &typed, const QString &stored);
// False for the plain text of an older database, which the next
// successful login replaces with a hash.
bool IsHashed(const QString &stored);

} // namespace Passwords

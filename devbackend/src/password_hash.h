#pragma once

#include <QString>

namespace tolvik::devbackend {

// Salted PBKDF2-SHA256 password hashes, stored as
// "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>".
class PasswordHash
{
public:
    static QString make(const QString& password, int iterations);
    static bool matches(const QString& password, const QString& stored);
};

} // namespace tolvik::devbackend

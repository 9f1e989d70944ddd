#pragma once

#include <QString>

#include <exception>
#include <vector>

namespace tolvik::term {

enum class KeytabTokenType { keyboard, keyDefine, keyName, modeStatus, mode, colon, input, shortcut };

struct KeytabToken
{
    KeytabTokenType type;
    QString text;

    bool operator==(const KeytabToken&) const = default;
};

// A keyboard table line that cannot be read; carries no message.
struct TokenizeError : std::exception
{
    const char* what() const noexcept override { return "keytab tokenize error"; }
};

// The tokens of a keyboard table text, line by line; throws TokenizeError.
std::vector<KeytabToken> tokenizeKeytab(const QString& text);

} // namespace tolvik::term

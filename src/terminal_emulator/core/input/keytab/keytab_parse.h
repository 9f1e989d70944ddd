#pragma once

#include "terminal_emulator/core/input/keytab/keytab_record.h"
#include "terminal_emulator/core/input/keytab/keytab_token.h"

#include <exception>
#include <optional>
#include <vector>

namespace tolvik::term {

// Tokens out of place, or a key name or mode the format does not know; carries no message.
struct ParseError : std::exception
{
    const char* what() const noexcept override { return "keytab parse error"; }
};

// The key a table key name stands for; names match exactly.
std::optional<TerminalKey> keytabKeyFromName(const QString& name);

// Builds a table from tokens; throws ParseError.
class KeytabParser
{
public:
    void addTokens(const std::vector<KeytabToken>& tokens);

    QString name;
    std::vector<KeytabRecord> records;
};

} // namespace tolvik::term

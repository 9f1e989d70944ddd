#pragma once

#include <QString>

namespace tolvik::term {

enum class KeytabActionType { input, shortcut };

// What a keyboard table row does: send text (escapes still written) or name a view operation.
struct KeytabAction
{
    KeytabActionType type = KeytabActionType::input;
    QString value;

    // An input value with its escapes resolved; a shortcut name unchanged.
    QString unescapedValue() const;
    QString toString() const;
};

// Resolves \E, \\, \", \t, \r, \n, \b and \xHH, each replacement over the whole text in that order.
QString keytabUnescape(const QString& text);

} // namespace tolvik::term

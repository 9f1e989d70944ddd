#include "terminal_emulator/core/input/keytab/keytab_escape.h"

namespace tolvik::term {

namespace {

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

QString keytabUnescape(const QString& text)
{
    QString s = text;
    s.replace(QStringLiteral("\\E"), QString(QChar(27)));
    s.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    s.replace(QStringLiteral("\\\""), QStringLiteral("\""));
    s.replace(QStringLiteral("\\t"), QStringLiteral("\t"));
    s.replace(QStringLiteral("\\r"), QStringLiteral("\r"));
    s.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    s.replace(QStringLiteral("\\b"), QString(QChar(8)));
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'\\' && i + 3 < s.size() && s[i + 1] == u'x') {
            const int hi = hexValue(s[i + 2]);
            const int lo = hexValue(s[i + 3]);
            if (hi >= 0 && lo >= 0) {
                out.append(QChar(char16_t(hi * 16 + lo)));
                i += 3;
                continue;
            }
        }
        out.append(s[i]);
    }
    return out;
}

QString KeytabAction::unescapedValue() const
{
    return type == KeytabActionType::input ? keytabUnescape(value) : value;
}

QString KeytabAction::toString() const
{
    return type == KeytabActionType::input ? QStringLiteral("\"%1\"").arg(value) : value;
}

} // namespace tolvik::term

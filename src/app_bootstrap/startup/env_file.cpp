#include "app_bootstrap/startup/env_file.h"


namespace tolvik {
namespace {

// [A-Za-z_][A-Za-z0-9_.]*
bool envFileIsKey(QStringView key)
{
    if (key.isEmpty())
        return false;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const char16_t c = key[i].unicode();
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        const bool tail = (c >= u'0' && c <= u'9') || c == u'.';
        if (!letter && !(i > 0 && tail))
            return false;
    }
    return true;
}

// Double-quoted values know the usual escapes; anything else stays as written.
QString envFileUnescapeDouble(QStringView body)
{
    QString out;
    out.reserve(body.size());
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        if (c != u'\\' || i + 1 == body.size()) {
            out.append(c);
            continue;
        }
        const QChar next = body[++i];
        switch (next.unicode()) {
        case u'n': out.append(u'\n'); break;
        case u'r': out.append(u'\r'); break;
        case u't': out.append(u'\t'); break;
        case u'"': out.append(u'"'); break;
        case u'\\': out.append(u'\\'); break;
        default:
            out.append(u'\\');
            out.append(next);
            break;
        }
    }
    return out;
}

// Finds the closing quote, skipping escaped ones inside double quotes.
qsizetype envFileClosingQuote(QStringView value, QChar quote)
{
    for (qsizetype i = 1; i < value.size(); ++i) {
        if (quote == u'"' && value[i] == u'\\') {
            ++i;
            continue;
        }
        if (value[i] == quote)
            return i;
    }
    return -1;
}

} // namespace

QHash<QString, QString> parseEnvText(const QString& text, QStringList* problems)
{
    QHash<QString, QString> values;
    const QStringList lines = text.split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QStringView line = QStringView(lines[n]).trimmed();
        if (line.startsWith(u'\uFEFF'))
            line = line.mid(1).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u"export ") || line.startsWith(u"export\t"))
            line = line.mid(7).trimmed();

        const qsizetype eq = line.indexOf(u'=');
        const QStringView key = eq < 0 ? line : line.left(eq).trimmed();
        if (eq < 0 || !envFileIsKey(key)) {
            if (problems)
                problems->append(QStringLiteral("line %1: not a KEY=VALUE assignment").arg(n + 1));
            continue;
        }

        QStringView raw = line.mid(eq + 1).trimmed();
        QString value;
        if (!raw.isEmpty() && (raw.front() == u'"' || raw.front() == u'\'')) {
            const QChar quote = raw.front();
            const qsizetype close = envFileClosingQuote(raw, quote);
            if (close < 0) {
                if (problems)
                    problems->append(QStringLiteral("line %1: unterminated quote in %2").arg(n + 1).arg(key));
                continue;
            }
            const QStringView body = raw.mid(1, close - 1);
            value = quote == u'"' ? envFileUnescapeDouble(body) : body.toString();
        } else {
            // An unquoted value ends at a " #" comment; a "#" inside a word stays.
            for (qsizetype i = 0; i < raw.size(); ++i) {
                if (raw[i] == u'#' && i > 0 && raw[i - 1].isSpace()) {
                    raw = raw.left(i).trimmed();
                    break;
                }
            }
            value = raw.toString();
        }
        values.insert(key.toString(), value);
    }
    return values;
}

} // namespace tolvik

#include "terminal_emulator/core/input/keytab/keytab_token.h"

namespace tolvik::term {

namespace {

bool isWordChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

struct LineReader
{
    const QString& line;
    qsizetype pos = 0;

    bool atEnd() const { return pos >= line.size(); }
    QChar peek() const { return atEnd() ? QChar() : line[pos]; }
    void skipBlanks()
    {
        while (!atEnd() && (line[pos] == u' ' || line[pos] == u'\t'))
            ++pos;
    }
    QString word()
    {
        const qsizetype start = pos;
        while (!atEnd() && isWordChar(line[pos]))
            ++pos;
        return line.mid(start, pos - start);
    }
    // Text up to the closing quote, which is consumed; the opening one must be under the cursor.
    QString quoted()
    {
        if (peek() != u'"')
            throw TokenizeError();
        ++pos;
        const qsizetype end = line.indexOf(u'"', pos);
        if (end < 0)
            throw TokenizeError();
        QString text = line.mid(pos, end - pos);
        pos = end + 1;
        return text;
    }
};

void tokenizeKeyLine(const QString& line, std::vector<KeytabToken>& out)
{
    LineReader r{line};
    if (r.word() != QLatin1String("key"))
        throw TokenizeError();
    out.push_back({KeytabTokenType::keyDefine, {}});
    r.skipBlanks();
    out.push_back({KeytabTokenType::keyName, r.word()});
    r.skipBlanks();
    while (r.peek() == u'+' || r.peek() == u'-') {
        out.push_back({KeytabTokenType::modeStatus, QString(r.peek())});
        ++r.pos;
        out.push_back({KeytabTokenType::mode, r.word()});
        r.skipBlanks();
    }
    if (r.peek() != u':')
        throw TokenizeError();
    ++r.pos;
    out.push_back({KeytabTokenType::colon, {}});
    r.skipBlanks();
    if (r.peek() == u'"')
        out.push_back({KeytabTokenType::input, r.quoted()});
    else
        out.push_back({KeytabTokenType::shortcut, r.word()});
}

} // namespace

std::vector<KeytabToken> tokenizeKeytab(const QString& text)
{
    std::vector<KeytabToken> tokens;
    const QStringList lines = text.split(u'\n');
    for (const QString& raw : lines) {
        QString line = raw.trimmed();
        // A "#" starts a comment wherever it stands, also inside quotes.
        if (const qsizetype hash = line.indexOf(u'#'); hash >= 0)
            line.truncate(hash);
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("keyboard "))) {
            LineReader r{line, 8};
            r.skipBlanks();
            tokens.push_back({KeytabTokenType::keyboard, {}});
            tokens.push_back({KeytabTokenType::input, r.quoted()});
        } else if (line.startsWith(QLatin1String("key "))) {
            tokenizeKeyLine(line, tokens);
        }
    }
    return tokens;
}

} // namespace tolvik::term

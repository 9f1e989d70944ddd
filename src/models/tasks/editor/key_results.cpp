#include "models/tasks/editor/key_results.h"

#include <QRegularExpression>
#include <QStringList>

namespace tolvik {

namespace {

const QRegularExpression& checklistLine()
{
    // "." stops at line breaks, so a line still ending in "\r" is no checklist line.
    static const QRegularExpression pattern(QStringLiteral("^(\\s*)-\\s*\\[([ xX])\\]\\s*(.*)$"));
    return pattern;
}

// QRegularExpression's "\s" also takes "\r"; a line carrying one is ordinary text.
bool mayMatch(QStringView line)
{
    return !line.contains(QLatin1Char('\r'));
}

} // namespace

QList<KeyResultLine> parseKeyResults(const QString& text)
{
    QList<KeyResultLine> lines;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!mayMatch(line))
            continue;
        const QRegularExpressionMatch match = checklistLine().match(line);
        if (!match.hasMatch())
            continue;
        lines.append({match.captured(2).toLower() == QLatin1String("x"), match.captured(3)});
    }
    return lines;
}

QString toggleKeyResult(const QString& text, int index, bool done)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    int seen = 0;
    for (QString& line : lines) {
        if (!mayMatch(line))
            continue;
        const QRegularExpressionMatch match = checklistLine().match(line);
        if (!match.hasMatch())
            continue;
        if (seen++ != index)
            continue;
        line = match.captured(1) + QStringLiteral("- [") + (done ? QStringLiteral("x") : QStringLiteral(" "))
               + QStringLiteral("] ") + match.captured(3);
        return lines.join(QLatin1Char('\n'));
    }
    return text;
}

} // namespace tolvik

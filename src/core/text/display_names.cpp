#include "core/text/display_names.h"

#include <QRegularExpression>
#include <QStringList>

namespace tolvik {
namespace {

const QRegularExpression& displayNamesWhiteSpaceRun()
{
    static const QRegularExpression re(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

bool displayNamesHasWhiteSpace(const QString& text)
{
    for (const QChar c : text) {
        if (c.isSpace())
            return true;
    }
    return false;
}

// The first letter or digit of `piece` (any script, whole code points), upper-cased.
QString displayNamesInitialOf(const QString& piece)
{
    for (qsizetype i = 0; i < piece.size(); ++i) {
        char32_t codePoint = piece.at(i).unicode();
        qsizetype length = 1;
        if (piece.at(i).isHighSurrogate() && i + 1 < piece.size() && piece.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(piece.at(i), piece.at(i + 1));
            length = 2;
        }
        if (QChar::isLetterOrNumber(codePoint))
            return piece.mid(i, length).toUpper();
        i += length - 1;
    }
    return {};
}

} // namespace

QString prettyDisplayName(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Unknown");
    const qsizetype at = trimmed.indexOf(QLatin1Char('@'));
    if (at > 0)
        return trimmed.left(at);
    return trimmed;
}

QString firstNameOf(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QString();
    return trimmed.split(displayNamesWhiteSpaceRun(), Qt::SkipEmptyParts).value(0);
}

QString avatarInitials(const QString& name)
{
    const QString trimmed = name.trimmed();
    QStringList pieces;
    const qsizetype lastAt = trimmed.lastIndexOf(QLatin1Char('@'));
    if (lastAt > 0 && !displayNamesHasWhiteSpace(trimmed)) {
        static const QRegularExpression separators(QStringLiteral("[._+-]"));
        pieces = trimmed.left(lastAt).split(separators);
    } else {
        static const QRegularExpression bracketed(QStringLiteral("\\([^)]*\\)|\\[[^\\]]*\\]|\\{[^}]*\\}"));
        QString rest = trimmed;
        rest.replace(bracketed, QStringLiteral(" "));
        pieces = rest.split(displayNamesWhiteSpaceRun(), Qt::SkipEmptyParts);
    }

    QString initials;
    int count = 0;
    for (const QString& piece : pieces) {
        if (count == 2)
            break;
        const QString initial = displayNamesInitialOf(piece);
        if (!initial.isEmpty()) {
            initials += initial;
            ++count;
        }
    }
    return count == 0 ? QStringLiteral("?") : initials;
}

QString joinNames(const QStringList& names)
{
    if (names.size() <= 1)
        return names.value(0);
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

} // namespace tolvik

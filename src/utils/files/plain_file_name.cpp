#include "utils/files/plain_file_name.h"

#include <QRegularExpression>

namespace tolvik {
namespace {

constexpr qsizetype kPlainFileNameMaxBytes = 255;
constexpr qsizetype kPlainFileNameMaxExtensionBytes = 32;

bool plainFileNameForbidden(char16_t u)
{
    if (u <= 0x1F || (u >= 0x7F && u <= 0x9F))
        return true;
    switch (u) {
    case u'\\': case u'/': case u':': case u'*': case u'?': case u'"': case u'<': case u'>': case u'|':
        return true;
    default:
        return false;
    }
}

qsizetype plainFileNameBytes(QStringView text)
{
    return text.toUtf8().size();
}

void plainFileNameChopDotsAndSpaces(QString& text)
{
    qsizetype keep = text.size();
    while (keep > 0 && (text.at(keep - 1) == u'.' || text.at(keep - 1) == u' '))
        --keep;
    text.truncate(keep);
}

// Steps that make any text usable as one name: lone surrogates and forbidden
// characters become "_", trailing dots and spaces go.
QString plainFileNameClean(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            out += c;
            out += name.at(++i);
        } else if (c.isSurrogate() || plainFileNameForbidden(c.unicode())) {
            out += QLatin1Char('_');
        } else {
            out += c;
        }
    }
    plainFileNameChopDotsAndSpaces(out);
    return out;
}

// The longest prefix of whole code points with at most `maxBytes` UTF-8 bytes.
QString plainFileNameCut(const QString& text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const qsizetype units = pair ? 2 : 1;
        const char32_t cp = pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
        const qsizetype size = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        i += units;
    }
    return text.left(i);
}

} // namespace

QString plainFileName(const QString& name, const QString& fallback, const QString& copy)
{
    QString result = plainFileNameClean(name);
    if (result.trimmed().isEmpty()) {
        // The fallback is normally a fixed word, but it goes through the same
        // cleaning: a separator in it must not turn the name into a path.
        result = plainFileNameClean(fallback);
        if (result.trimmed().isEmpty())
            result = QStringLiteral("file");
    }

    static const QRegularExpression reserved(
        QStringLiteral("^(?:con|prn|aux|nul|conin\\$|conout\\$|(?:com|lpt)[1-9\u00B9\u00B2\u00B3]) *(?:\\.|$)"),
        QRegularExpression::CaseInsensitiveOption);
    if (reserved.match(result).hasMatch())
        result.prepend(QLatin1Char('_'));

    QString stem = result;
    QString extension;
    const qsizetype dot = result.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && plainFileNameBytes(QStringView(result).mid(dot)) <= kPlainFileNameMaxExtensionBytes) {
        stem = result.left(dot);
        extension = result.mid(dot);
    }

    const QString ending = copy + extension;
    const qsizetype budget = kPlainFileNameMaxBytes - plainFileNameBytes(ending);
    if (budget < 0) {
        // Only an oversized copy text gets here: the whole name is cut instead.
        result = plainFileNameCut(stem + ending, kPlainFileNameMaxBytes);
        plainFileNameChopDotsAndSpaces(result);
        return result;
    }
    if (plainFileNameBytes(stem) > budget) {
        result = plainFileNameCut(stem, budget) + ending;
        plainFileNameChopDotsAndSpaces(result);
        return result;
    }
    return stem + ending;
}

} // namespace tolvik

#include "models/stages/blocker_refs.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace tolvik {

std::optional<WorkRef> linkRefFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    static const QRegularExpression space(QStringLiteral("\\s"));
    if (trimmed.isEmpty() || trimmed.contains(space))
        return std::nullopt;
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:"));
    const QString withScheme = scheme.match(trimmed).hasMatch() ? trimmed : QStringLiteral("https://") + trimmed;
    const QUrl url(withScheme, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString schemeName = url.scheme().toLower();
    if (schemeName != QLatin1String("http") && schemeName != QLatin1String("https"))
        return std::nullopt;
    const QString host = url.host();
    if (host.isEmpty() || (!host.contains(QLatin1Char('.')) && host != QLatin1String("localhost")))
        return std::nullopt;
    WorkRef ref;
    ref.kind = WorkRefKind::link;
    ref.url = url.toString(QUrl::FullyEncoded);
    ref.title = host;
    return ref;
}

std::optional<WorkRef> messageRefFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    static const QRegularExpression bareId(QStringLiteral("^[A-Za-z0-9_\\-]{8,200}$"));
    WorkRef ref;
    ref.kind = WorkRefKind::message;
    if (bareId.match(trimmed).hasMatch()) {
        ref.id = trimmed;
        return ref;
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || !url.hasQuery())
        return std::nullopt;
    const QString messageId = QUrlQuery(url).queryItemValue(QStringLiteral("msg"), QUrl::FullyDecoded);
    if (messageId.isEmpty())
        return std::nullopt;
    const QStringList segments = url.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString roomId;
    if (segments.size() >= 3 && segments[0] == QLatin1String("app") && segments[1] == QLatin1String("chat"))
        roomId = segments[2];
    else if (segments.size() >= 2 && segments[0] == QLatin1String("chats"))
        roomId = segments[1];
    if (roomId.isEmpty())
        return std::nullopt;
    ref.id = messageId;
    ref.roomId = roomId;
    return ref;
}

std::optional<WorkRef> contactRefFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    WorkRef ref;
    ref.kind = WorkRefKind::contact;
    ref.title = trimmed;
    return ref;
}

} // namespace tolvik

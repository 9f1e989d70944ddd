#include "core/links/internal_links.h"

#include "core/chat/url_brackets.h"
#include "core/config/app_constants.h"
#include "core/documents/entity_id.h"
#include "core/links/uri_encoding.h"
#include "utils/paths/url_parts.h"

#include <QDebug>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace tolvik {
namespace {

std::optional<QUrl> internalLinksParseAddress(const QString& text)
{
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QStringList> internalLinksSegmentsOf(const QUrl& url)
{
    QStringList out;
    const QString path = url.path(QUrl::FullyEncoded);
    for (QStringView piece : QStringView(path).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const auto decoded = strictPercentDecode(piece);
        if (!decoded)
            return std::nullopt;
        out.append(*decoded);
    }
    return out;
}

std::optional<QHash<QString, QString>> internalLinksQueryOf(const QUrl& url)
{
    if (!url.hasQuery())
        return QHash<QString, QString>();
    return parseQueryString(url.query(QUrl::FullyEncoded));
}

// The trimmed value of a query key; empty when absent or unreadable.
QString internalLinksQueryValue(const QUrl& url, const QString& key)
{
    const auto params = internalLinksQueryOf(url);
    return params ? params->value(key).trimmed() : QString();
}

std::optional<QString> internalLinksExtractEntityId(const QUrl& url, const QString& host, const QStringList& segments,
                                                    const QStringList& pathKeys, const QStringList& queryKeys)
{
    if (!segments.contains(QStringLiteral("app")) && !isInternalAppHost(host))
        return std::nullopt;
    bool hasKey = false;
    for (const QString& segment : segments)
        hasKey = hasKey || pathKeys.contains(segment);
    if (!hasKey)
        return std::nullopt;
    for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
        const QString next = segments[i + 1].trimmed();
        if (pathKeys.contains(segments[i]) && !next.isEmpty())
            return next;
    }
    for (const QString& key : queryKeys) {
        const QString value = internalLinksQueryValue(url, key);
        if (!value.isEmpty())
            return value;
    }
    return std::nullopt;
}

std::optional<InternalLinkTarget> internalLinksKeyed(const QString& word, const QString& path)
{
    static const QRegularExpression keyPattern(QStringLiteral("^/[^/]+/([A-Za-z0-9_-]{1,128})/?$"));
    const QRegularExpressionMatch match = keyPattern.match(path);
    if (!match.hasMatch())
        return std::nullopt;
    InternalLinkKind kind = InternalLinkKind::CallInvite;
    if (word == u"meet")
        kind = InternalLinkKind::Meeting;
    else if (word == u"share")
        kind = InternalLinkKind::Share;
    return InternalLinkTarget{kind, match.captured(1)};
}

struct InternalLinksRest
{
    QString query;    // with its "?"
    QString fragment; // with its "#"
};

InternalLinksRest internalLinksSplitRest(const QString& rest)
{
    static const QRegularExpression restPattern(QStringLiteral("^(\\?[^#]*)?(#.*)?$"),
                                                QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = restPattern.match(rest);
    if (!match.hasMatch())
        return {};
    return {match.captured(1), match.captured(2)};
}

} // namespace

size_t qHash(const InternalLinkTarget& target, size_t seed) noexcept
{
    return qHashMulti(seed, static_cast<int>(target.kind), target.id);
}

QString internalLinkKindName(InternalLinkKind kind)
{
    switch (kind) {
    case InternalLinkKind::Task: return QStringLiteral("task");
    case InternalLinkKind::Document: return QStringLiteral("document");
    case InternalLinkKind::Share: return QStringLiteral("share");
    case InternalLinkKind::Meeting: return QStringLiteral("meeting");
    case InternalLinkKind::CallInvite: return QStringLiteral("callInvite");
    }
    return {};
}

QDebug operator<<(QDebug debug, const InternalLinkTarget& target)
{
    QDebugStateSaver saver(debug);
    debug.nospace().noquote() << "InternalLinkTarget(" << internalLinkKindName(target.kind) << ", " << target.id << ")";
    return debug;
}

QStringList productWebHosts()
{
    QStringList hosts;
    for (const QString& domain : AppConstants::productWebDomains())
        hosts << domain << QStringLiteral("www.") + domain;
    return hosts;
}

QStringList productAppHosts()
{
    QStringList hosts;
    for (const QString& domain : AppConstants::productWebDomains())
        hosts << domain << QStringLiteral("www.") + domain << QStringLiteral("app.") + domain;
    hosts << QStringLiteral("localhost") << QStringLiteral("127.0.0.1");
    return hosts;
}

bool isInternalAppHost(const QString& host)
{
    // Asked for every link of a text: the fixed list is made once.
    static const QStringList hosts = productAppHosts();
    return hosts.contains(host.toLower());
}

std::optional<QStringList> linkSegments(const QString& address)
{
    const auto url = internalLinksParseAddress(address);
    return url ? internalLinksSegmentsOf(*url) : std::nullopt;
}

std::optional<QHash<QString, QString>> linkQuery(const QString& address)
{
    const auto url = internalLinksParseAddress(address);
    return url ? internalLinksQueryOf(*url) : std::nullopt;
}

std::optional<InternalLinkTarget> parseInternalLink(const QString& text)
{
    static const QRegularExpression shortRef(QStringLiteral("^(task|doc|document):([A-Za-z0-9_-]+)$"));
    const QRegularExpressionMatch shortMatch = shortRef.match(text.trimmed());
    if (shortMatch.hasMatch()) {
        const auto kind = shortMatch.captured(1) == u"task" ? InternalLinkKind::Task : InternalLinkKind::Document;
        return InternalLinkTarget{kind, shortMatch.captured(2)};
    }
    const auto url = internalLinksParseAddress(text);
    if (!url)
        return std::nullopt;
    const QString host = url->host().toLower();
    const auto segments = internalLinksSegmentsOf(*url);
    if (!segments)
        return std::nullopt;
    // The web pages of meetings and shares: the product's web hosts and the loopback host a local
    // backend serves them on.
    const bool pageHost = productWebHosts().contains(host) || host == u"localhost" || host == u"127.0.0.1";
    if (pageHost && segments->size() >= 2) {
        if (segments->at(0) == u"meet")
            return InternalLinkTarget{InternalLinkKind::Meeting, segments->at(1)};
        if (segments->at(0) == u"share")
            return InternalLinkTarget{InternalLinkKind::Share, segments->at(1)};
    }
    if (const auto doc = internalLinksExtractEntityId(
            *url, host, *segments, {QStringLiteral("docs"), QStringLiteral("documents"), QStringLiteral("document")},
            {QStringLiteral("id"), QStringLiteral("doc")}))
        return InternalLinkTarget{InternalLinkKind::Document, *doc};
    if (const auto task = internalLinksExtractEntityId(*url, host, *segments,
                                                       {QStringLiteral("tasks"), QStringLiteral("task")},
                                                       {QStringLiteral("task"), QStringLiteral("id")}))
        return InternalLinkTarget{InternalLinkKind::Task, *task};
    return std::nullopt;
}

QList<InternalLinkTarget> findInternalLinks(const QString& text)
{
    static const QRegularExpression urlPattern(QStringLiteral("https?://[^\\s<>()]+"),
                                               QRegularExpression::CaseInsensitiveOption);
    QList<InternalLinkTarget> out;
    if (text.isEmpty())
        return out;
    QSet<InternalLinkTarget> seen;
    auto it = urlPattern.globalMatch(text);
    while (it.hasNext() && out.size() < 5) {
        const auto target = parseInternalLink(it.next().captured(0));
        if (target && !seen.contains(*target)) {
            seen.insert(*target);
            out.append(*target);
        }
    }
    return out;
}

std::optional<InternalLinkTarget> soleInternalReference(const QString& text)
{
    static const QRegularExpression soleMention(
        QStringLiteral("^@\\[(?:task|doc|document):(?:[^\\]\\\\]|\\\\.)+:(?:[^\\]\\\\]|\\\\.)+\\]$"));
    static const QRegularExpression keyedPath(QStringLiteral("^/(meet|share|call-invite)(?:/.*)?$"),
                                              QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression whitespace(QStringLiteral("\\s"));
    const QString trimmed = stripUrlBrackets(text).trimmed();
    if (soleMention.match(trimmed).hasMatch())
        return parseMentionInternalLink(trimmed);
    if (trimmed.isEmpty() || trimmed.contains(whitespace))
        return std::nullopt;
    const auto url = internalLinksParseAddress(trimmed);
    if (url && !url->scheme().isEmpty()) {
        const QString path = url->path(QUrl::FullyEncoded);
        const QRegularExpressionMatch match = keyedPath.match(path);
        if (match.hasMatch())
            return internalLinksKeyed(match.captured(1), path);
    }
    return parseInternalLink(trimmed);
}

std::optional<InternalLinkTarget> parseMentionInternalLink(const QString& text)
{
    static const QRegularExpression mention(
        QStringLiteral("@\\[(task|doc|document):((?:[^\\]\\\\]|\\\\.)+):(?:[^\\]\\\\]|\\\\.)+\\]"));
    static const QRegularExpression escape(QStringLiteral("\\\\(.)"), QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression idShape(QStringLiteral("^[A-Za-z0-9_-]{1,128}$"));
    const QRegularExpressionMatch match = mention.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QString id = match.captured(2);
    id.replace(escape, QStringLiteral("\\1"));
    if (!idShape.match(id).hasMatch())
        return std::nullopt;
    const auto kind = match.captured(1) == u"task" ? InternalLinkKind::Task : InternalLinkKind::Document;
    return InternalLinkTarget{kind, normalizeEntityId(id)};
}

QString codeRoute(const QString& base, const QString& code)
{
    // One decoding turns %252E into %2E, never into a "." a path could climb with.
    const QString written = (code == u"." || code == u"..") ? QString(code).replace(QLatin1Char('.'), QStringLiteral("%252E"))
                                                            : encodeRouteId(code);
    return base + QLatin1Char('/') + written;
}

QString taskRoute(const QString& id, const QString& rest)
{
    const InternalLinksRest parts = internalLinksSplitRest(rest);
    QString query = parts.query;
    if (!query.isEmpty() && !parseQueryString(QStringView(query).mid(1)))
        query.clear();
    return codeRoute(QStringLiteral("/tasks"), id) + query + parts.fragment;
}

QString documentRoute(const QString& id, const QString& rest)
{
    return QStringLiteral("/documents?id=") + encodeQueryComponent(id) + internalLinksSplitRest(rest).fragment;
}

std::optional<QString> bodyLinkRoute(const QString& text)
{
    static const QRegularExpression taskRef(QStringLiteral("^task:([^?#]*)(.*)$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression docRef(QStringLiteral("^doc(?:ument)?:([^#]*)(.*)$"),
                                           QRegularExpression::DotMatchesEverythingOption);
    QRegularExpressionMatch match = taskRef.match(text);
    if (match.hasMatch())
        return taskRoute(decodedLinkId(match.captured(1)), match.captured(2));
    match = docRef.match(text);
    if (match.hasMatch())
        return documentRoute(decodedLinkId(match.captured(1)), match.captured(2));
    return std::nullopt;
}

std::optional<QString> decodedPart(const QString& text)
{
    return strictPercentDecode(text);
}

QString decodedLinkId(const QString& raw)
{
    static const QRegularExpression strayPercent(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
    static const QRegularExpression nonAscii(QStringLiteral("[^\\x{00}-\\x{7F}]+"));
    QString text = raw;
    text.replace(strayPercent, QStringLiteral("%25"));
    QString escaped;
    qsizetype last = 0;
    auto it = nonAscii.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        escaped += QStringView(text).mid(last, m.capturedStart() - last);
        escaped += QString::fromLatin1(QUrl::toPercentEncoding(m.captured(0)));
        last = m.capturedEnd();
    }
    escaped += QStringView(text).mid(last);
    return decodedPart(escaped).value_or(raw);
}

QString enrollRoute(const QString& code)
{
    return QStringLiteral("/settings/computers?enroll=") + encodeQueryComponent(code);
}

QString chatLinkLocation(const QString& roomId)
{
    return roomId.isEmpty() ? QStringLiteral("/chats") : codeRoute(QStringLiteral("/chats"), roomId);
}

std::optional<QString> enrollmentCodeFromLink(const QString& text)
{
    static const QRegularExpression codeShape(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
    const auto url = internalLinksParseAddress(text.trimmed());
    if (!url)
        return std::nullopt;
    if (!url->host().isEmpty() && !isInternalAppHost(url->host()))
        return std::nullopt;
    auto segments = internalLinksSegmentsOf(*url);
    if (!segments)
        return std::nullopt;
    if (!segments->isEmpty() && segments->first() == u"app")
        segments->removeFirst();
    if (segments->size() != 2 || (segments->at(0) != u"settings" && segments->at(0) != u"marketplace")
        || segments->at(1) != u"computers")
        return std::nullopt;
    const QString code = internalLinksQueryValue(*url, QStringLiteral("enroll"));
    if (!codeShape.match(code).hasMatch())
        return std::nullopt;
    return code;
}

std::optional<QString> terminalIdFromLink(const QString& text)
{
    static const QRegularExpression idShape(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
    const auto url = internalLinksParseAddress(text.trimmed());
    if (!url)
        return std::nullopt;
    const QString id = internalLinksQueryValue(*url, QStringLiteral("terminal"));
    if (!idShape.match(id).hasMatch())
        return std::nullopt;
    return id;
}

QString agentSettingsLocation(const QString& agentId)
{
    return QStringLiteral("/settings/agents?agent=") + encodeQueryComponent(agentId);
}

bool isShareHandoffLink(const QString& address)
{
    const auto url = internalLinksParseAddress(address);
    if (!url)
        return false;
    const QString scheme = url->scheme().toLower();
    return (scheme == u"brisko" || scheme == u"tolvik") && url->host().toLower() == u"share";
}

} // namespace tolvik

#include "models/meeting_capture/call_services.h"

#include "utils/json/json_read.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace tolvik {

namespace {

CallService callServiceEntry(QString id, QString name, QStringList joinDomains, QStringList tabPatterns,
                             QStringList titlePatterns = {})
{
    CallService service;
    service.id = std::move(id);
    service.name = std::move(name);
    service.joinDomains = std::move(joinDomains);
    service.tabPatterns = std::move(tabPatterns);
    service.titlePatterns = std::move(titlePatterns);
    return service;
}

QStringList callServicePatterns(const QString& host, const QStringList& paths)
{
    QStringList patterns;
    for (const QString& path : paths)
        patterns.append(host + path);
    return patterns;
}

QList<CallService> makeBuiltInCallServices()
{
    const QString meet = CallServices::kMeetHost;
    const QString zoom = CallServices::kZoomHost;
    const QString zoomGov = CallServices::kZoomGovHost;
    const QString teamsWork = QStringLiteral("teams.microsoft.com");
    const QString teamsPersonal = QStringLiteral("teams.live.com");
    QList<CallService> list;
    list.append(callServiceEntry(QStringLiteral("google_meet"), QStringLiteral("Google Meet"), {meet}, {meet},
                                 {QStringLiteral("Google Meet"), QStringLiteral(" \u2013 Meet")}));
    QStringList zoomTabs = callServicePatterns(zoom, {QStringLiteral("/j/"), QStringLiteral("/s/"),
                                                      QStringLiteral("/w/"), QStringLiteral("/wc/")});
    zoomTabs += callServicePatterns(zoomGov, {QStringLiteral("/j/"), QStringLiteral("/wc/")});
    list.append(callServiceEntry(QStringLiteral("zoom"), QStringLiteral("Zoom"), {zoom, zoomGov}, zoomTabs,
                                 {QStringLiteral("Zoom Meeting"), QStringLiteral("Zoom Webinar")}));
    list.append(callServiceEntry(QStringLiteral("teams"), QStringLiteral("Microsoft Teams"), {teamsWork, teamsPersonal},
                                 {teamsPersonal, teamsWork + QStringLiteral("/meet")},
                                 {QStringLiteral("Microsoft Teams Meeting"), QStringLiteral("Teams Meeting")}));
    list.append(callServiceEntry(QStringLiteral("webex"), QStringLiteral("Webex"), {QStringLiteral("webex.com")}, {}));
    CallService slack = callServiceEntry(QStringLiteral("slack"), QStringLiteral("Slack"), {QStringLiteral("slack.com")}, {});
    slack.joinPaths = {QStringLiteral("/huddle/")};
    slack.joinInBrowser = true;
    list.append(slack);
    list.append(callServiceEntry(QStringLiteral("whereby"), QStringLiteral("Whereby"), {}, {QStringLiteral("whereby.com")}));
    list.append(callServiceEntry(QStringLiteral("around"), QStringLiteral("Around"), {}, {QStringLiteral("around.co")}));
    list.append(callServiceEntry(QStringLiteral("gather"), QStringLiteral("Gather"), {}, {QStringLiteral("app.gather.town")}));
    list.append(callServiceEntry(QStringLiteral("discord"), QStringLiteral("Discord"), {},
                                 {QStringLiteral("discord.com/channels")}));
    list.append(callServiceEntry(QStringLiteral("chime"), QStringLiteral("Amazon Chime"), {}, {QStringLiteral("app.chime.aws")}));
    list.append(callServiceEntry(QStringLiteral("bluejeans"), QStringLiteral("BlueJeans"), {},
                                 {QStringLiteral("bluejeans.com/meetings")}));
    list.append(callServiceEntry(QStringLiteral("whatsapp_web"), QStringLiteral("WhatsApp"), {},
                                 {QStringLiteral("web.whatsapp.com")}));
    return list;
}

bool callServiceHostWithin(const QString& host, const QString& domain)
{
    return host == domain || host.endsWith(QLatin1Char('.') + domain);
}

} // namespace

std::optional<CallService> CallService::fromJson(const Json& raw)
{
    if (!raw.is_object())
        return std::nullopt;
    const std::optional<QString> id = JsonRead::text(raw, "id");
    const std::optional<QString> name = JsonRead::text(raw, "name");
    if (!id || !name)
        return std::nullopt;
    CallService service;
    service.id = *id;
    service.name = *name;
    service.joinDomains = JsonRead::stringList(raw, "join_domains");
    service.joinPaths = JsonRead::stringList(raw, "join_paths");
    const Json* inBrowser = JsonRead::field(raw, "join_in_browser");
    service.joinInBrowser = inBrowser && inBrowser->is_boolean() && inBrowser->get<bool>();
    service.tabPatterns = JsonRead::stringList(raw, "tab_patterns");
    service.titlePatterns = JsonRead::stringList(raw, "title_patterns");
    return service;
}

Json CallService::toHostJson() const
{
    Json json = Json::object();
    json["id"] = id;
    json["name"] = name;
    json["tabPatterns"] = tabPatterns;
    json["titlePatterns"] = titlePatterns;
    return json;
}

const QList<CallService>& CallServices::builtIn()
{
    static const QList<CallService> list = makeBuiltInCallServices();
    return list;
}

std::optional<QList<CallService>> CallServices::fromJson(const Json& answer)
{
    const Json* services = JsonRead::field(answer, "services");
    if (!services || !services->is_array())
        return std::nullopt;
    QList<CallService> list;
    for (const Json& entry : *services) {
        if (std::optional<CallService> service = CallService::fromJson(entry))
            list.append(std::move(*service));
    }
    if (list.isEmpty())
        return std::nullopt;
    return list;
}

std::optional<QString> CallServices::meetingKey(const QString& link)
{
    const QString trimmed = link.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    QString host = url.host().toLower();
    if (host.startsWith(QLatin1String("www.")))
        host = host.mid(4);
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);

    if (host == kMeetHost) {
        // An account segment ("u/1/") may come before the code.
        static const QRegularExpression meetCode(
            QStringLiteral("^(?:[a-z]+/(?:\\d+/)?)?([a-z]{3}-[a-z]{4}-[a-z]{3})(?![a-z])"));
        const QRegularExpressionMatch match = meetCode.match(path.mid(1).toLower());
        if (match.hasMatch())
            return QStringLiteral("meet:") + match.captured(1);
    }
    if (callServiceHostWithin(host, kZoomHost) || callServiceHostWithin(host, kZoomGovHost)) {
        static const QRegularExpression zoomNumber(QStringLiteral("^/(?:j|s|w|wc)/(\\d+)"));
        const QRegularExpressionMatch match = zoomNumber.match(path);
        if (match.hasMatch())
            return QStringLiteral("zoom:") + match.captured(1);
    }
    return host + path;
}

bool CallServices::sameMeeting(const QString& a, const QString& b)
{
    const std::optional<QString> key = meetingKey(a);
    return key && key == meetingKey(b);
}

std::optional<CallService> CallServices::browserJoinService(const QString& link, const QList<CallService>& services)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    const QString host = url.host().toLower();
    const QString path = url.path();
    for (const CallService& service : services) {
        if (!service.joinInBrowser)
            continue;
        const bool hostMatches = std::any_of(service.joinDomains.begin(), service.joinDomains.end(),
                                             [&](const QString& domain) { return callServiceHostWithin(host, domain.toLower()); });
        if (!hostMatches)
            continue;
        const bool pathMatches =
            service.joinPaths.isEmpty() || std::any_of(service.joinPaths.begin(), service.joinPaths.end(),
                                                       [&](const QString& prefix) { return path.startsWith(prefix); });
        if (pathMatches)
            return service;
    }
    return std::nullopt;
}

} // namespace tolvik

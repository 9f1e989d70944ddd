#include "services/ways_in/ways_in_service.h"

#include "models/common/record_json.h"
#include "services/auth_http/send_withheld_exception.h"
#include "services/backend/backend_json_client.h"
#include "services/connectors/github_app_service.h"
#include "services/mail/mail_message_service.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include <exception>
#include <utility>
#include <variant>

namespace tolvik {

namespace {

using WaysInOutcome = std::variant<Json, std::exception_ptr>;

QString waysInSourcePath(const QString& sourceId, const char* action)
{
    return QStringLiteral("/event-sources/") + BackendJsonClient::pathPart(sourceId) + QLatin1Char('/')
        + QLatin1String(action);
}

QString waysInIntakePath(const QString& roomId)
{
    return QStringLiteral("/chats/") + BackendJsonClient::pathPart(roomId) + QStringLiteral("/intake");
}

// An empty answer counts as an empty object.
Json waysInAnswer(const Json& answer)
{
    return answer.is_null() ? Json::object() : jsonObject(answer);
}

EventSource waysInSource(const Json& answer)
{
    const Json object = waysInAnswer(answer);
    const auto source = object.find("source");
    return EventSource::fromJson(source == object.end() || source->is_null() ? Json::object() : *source);
}

QList<EventSource> waysInSourceList(const Json& answer)
{
    QList<EventSource> sources;
    const Json object = waysInAnswer(answer);
    if (const Json* items = record_json::optionalList(object, "items")) {
        for (const Json& entry : *items) {
            if (entry.is_object())
                sources.append(EventSource::fromJson(entry));
        }
    }
    return sources;
}

Json waysInQuery(const char* key, const QString& value)
{
    Json query = Json::object();
    query[key] = value.toStdString();
    return query;
}

Json waysInToolsQuery(const QString& teamId)
{
    Json query = Json::object();
    query["scope"] = "team";
    query["team_id"] = teamId.toStdString();
    return query;
}

Json waysInCreateBody(const QString& displayName, const QString& roomId, const QString& slug)
{
    Json body = Json::object();
    body["room_id"] = roomId.toStdString();
    body["slug"] = slug.toStdString();
    body["display_name"] = displayName.toStdString();
    return body;
}

Json waysInSettingsBody(Json settings)
{
    Json body = Json::object();
    body["settings"] = std::move(settings);
    return body;
}

Json waysInIntakeBody(const std::optional<QString>& addressId, const std::optional<HostedIntakeAddress>& create)
{
    Json body = Json::object();
    if (addressId)
        body["address_id"] = addressId->toStdString();
    else
        body["create"] = create ? create->toJson() : Json();
    return body;
}

[[nodiscard]] QCoro::Task<WaysInOutcome> waysInCapture(QCoro::Task<Json> task)
{
    try {
        co_return WaysInOutcome(co_await std::move(task));
    } catch (...) {
        co_return WaysInOutcome(std::current_exception());
    }
}

Json waysInTake(WaysInOutcome outcome)
{
    if (auto* error = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*error);
    return std::get<Json>(std::move(outcome));
}

std::optional<HostedMailOffer> waysInOfferFrom(const Json& configAnswer, const Json& toolsAnswer)
{
    const Json config = waysInAnswer(configAnswer);
    QStringList domains;
    if (const Json* list = record_json::optionalList(config, "domains")) {
        for (const Json& domain : *list) {
            if (domain.is_string())
                domains.append(qStringFromUtf8(domain.get_ref<const std::string&>()));
        }
    }
    if (!record_json::trueOnly(config, "available") || domains.isEmpty())
        return std::nullopt;
    std::optional<QString> installationId;
    const Json installed = waysInAnswer(toolsAnswer);
    if (const Json* tools = record_json::optionalList(installed, "tools")) {
        for (const Json& tool : *tools) {
            if (tool.is_object() && record_json::textForm(tool, "slug") == QLatin1String("tolvik-mail"))
                installationId = record_json::optionalText(tool, "installation_id");
        }
    }
    if (!installationId || installationId->isEmpty())
        return std::nullopt;
    return HostedMailOffer{*installationId, domains};
}

} // namespace

WaysInService::WaysInService(std::function<std::optional<QString>()> tokens, MailMessageService* mail,
                             GitHubAppService* github, Preferences* preferences)
    : _tokens(std::move(tokens)), _mail(mail), _github(github), _preferences(preferences)
{
}

Preferences& WaysInService::preferences() const
{
    return _preferences ? *_preferences : Preferences::instance();
}

QCoro::Task<QList<EventSource>> WaysInService::listRoomSources(QString roomId)
{
    const BackendJsonClient client(_tokens);
    const Json answer = co_await client.get(QStringLiteral("/event-sources"), waysInQuery("room_id", roomId));
    co_return waysInSourceList(answer);
}

QCoro::Task<EventSource> WaysInService::createSource(QString displayName, QString roomId, QString slug)
{
    const BackendJsonClient client(_tokens);
    const Json answer = co_await client.post(QStringLiteral("/event-sources"),
                                             waysInCreateBody(displayName, roomId, slug));
    co_return waysInSource(answer);
}

QCoro::Task<SourceToken> WaysInService::rotateSource(QString sourceId)
{
    const QString path = waysInSourcePath(sourceId, "token");
    const BackendJsonClient client(_tokens);
    const Json answer = co_await client.post(path);
    co_return SourceToken::fromJson(waysInAnswer(answer));
}

QCoro::Task<EventSource> WaysInService::configureSource(QString sourceId, Json settings)
{
    const QString path = waysInSourcePath(sourceId, "settings");
    const BackendJsonClient client(_tokens);
    const Json answer = co_await client.put(path, waysInSettingsBody(std::move(settings)));
    co_return waysInSource(answer);
}

QCoro::Task<EventSource> WaysInService::disableSource(QString sourceId)
{
    const QString path = waysInSourcePath(sourceId, "disable");
    const BackendJsonClient client(_tokens);
    const Json answer = co_await client.post(path);
    co_return waysInSource(answer);
}

QCoro::Task<RoomIntake> WaysInService::getRoomIntake(QString roomId)
{
    const QString path = waysInIntakePath(roomId);
    const BackendJsonClient client(_tokens);
    const Json answer = co_await client.get(path);
    co_return RoomIntake::fromJson(waysInAnswer(answer));
}

QCoro::Task<RoomIntake> WaysInService::setRoomIntake(QString roomId, std::optional<QString> addressId,
                                                     std::optional<HostedIntakeAddress> create)
{
    const QString path = waysInIntakePath(roomId);
    const BackendJsonClient client(_tokens);
    const Json answer = co_await client.put(path, waysInIntakeBody(addressId, create));
    co_return RoomIntake::fromJson(waysInAnswer(answer));
}

QCoro::Task<RoomIntake> WaysInService::releaseRoomIntake(QString roomId)
{
    const QString path = waysInIntakePath(roomId);
    const BackendJsonClient client(_tokens);
    const Json answer = co_await client.put(path, Json::object());
    co_return RoomIntake::fromJson(waysInAnswer(answer));
}

QCoro::Task<QList<ManagedMailAddress>> WaysInService::intakeCandidates()
{
    // Without the account's mail client: nobody's, which refuses before sending.
    MailMessageService own(nullptr);
    MailMessageService& mail = _mail ? *_mail : own;
    const QList<ManagedMailAddress> addresses = co_await mail.listAddresses();
    QList<ManagedMailAddress> candidates;
    for (const ManagedMailAddress& address : addresses) {
        if (address.ownerActorKind != QLatin1String("agent"))
            candidates.append(address);
    }
    co_return candidates;
}

QCoro::Task<std::optional<HostedMailOffer>> WaysInService::hostedMailOffer(QString teamId)
{
    const BackendJsonClient client(_tokens);
    // Both requests are in the air at once; either failing fails the offer.
    QCoro::Task<WaysInOutcome> config = waysInCapture(client.get(QStringLiteral("/mail/nylas/config")));
    QCoro::Task<WaysInOutcome> tools =
        waysInCapture(client.get(QStringLiteral("/tools/installations"), waysInToolsQuery(teamId)));
    WaysInOutcome configOutcome = co_await std::move(config);
    WaysInOutcome toolsOutcome = co_await std::move(tools);
    const Json configAnswer = waysInTake(std::move(configOutcome));
    const Json toolsAnswer = waysInTake(std::move(toolsOutcome));
    co_return waysInOfferFrom(configAnswer, toolsAnswer);
}

QCoro::Task<GitHubInstallations> WaysInService::githubInstallations(QString teamId)
{
    if (!_github)
        throw NotSignedInException();
    co_return co_await _github->fetchInstallations(std::move(teamId));
}

QString WaysInService::cacheKey(const QString& userId, const QString& roomId)
{
    return QStringLiteral("room_ways_in_v1_") + userId + QLatin1Char('_') + roomId;
}

std::optional<WaysInSnapshot> WaysInService::readCache(const QString& userId, const QString& roomId) const
{
    try {
        const std::optional<QString> text = preferences().getString(cacheKey(userId, roomId));
        if (!text)
            return std::nullopt;
        const std::optional<Json> decoded = parseJson(*text);
        if (!decoded || !decoded->is_object())
            return std::nullopt;
        return WaysInSnapshot::fromJson(*decoded);
    } catch (const std::exception&) {
        return std::nullopt; // a damaged snapshot is no snapshot
    }
}

void WaysInService::writeCache(const QString& userId, const QString& roomId, const WaysInSnapshot& snapshot)
{
    try {
        preferences().setString(cacheKey(userId, roomId), toJsonString(snapshot.toJson()));
    } catch (const std::exception&) {
        // A lost snapshot only costs the next open its instant view.
    }
}

} // namespace tolvik

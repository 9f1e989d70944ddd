#include "services/embeds/embeds_service.h"

#include "models/embeds/embed_changes.h"
#include "services/session/account_session.h"
#include "services/session/process_context.h"
#include "services/session/session_service.h"
#include "utils/async/async_errors.h"
#include "utils/json/json_read.h"
#include "utils/prefs/preferences.h"

#include <QDebug>

namespace tolvik {

namespace {

QString embedPath(const QString& embedId, const char* suffix = "")
{
    return QStringLiteral("/embeds/") + BackendJsonClient::pathPart(embedId) + QLatin1String(suffix);
}

// The object items under "items"; absent or null: none.
std::vector<Json> embedItems(const Json& body)
{
    const Json* items = JsonRead::field(body, "items");
    if (!items)
        return {};
    if (!items->is_array())
        throw JsonFormatError("expected a list under \"items\"");
    return JsonRead::objectList(*items);
}

QList<Embed> embedsFromItems(const std::vector<Json>& items)
{
    QList<Embed> out;
    out.reserve(qsizetype(items.size()));
    for (const Json& item : items)
        out.append(Embed::fromJson(item));
    return out;
}

} // namespace

EmbedsService::EmbedsService(BackendJsonClient client, Preferences& preferences)
    : _client(std::move(client)), _preferences(preferences)
{
}

EmbedsService& EmbedsService::of(AccountSession& session)
{
    return sessionService<EmbedsService>(session, [](AccountSession& owner) {
        return std::make_unique<EmbedsService>(BackendJsonClient(owner.credentials().currentToken),
                                               owner.process().preferences);
    });
}

QCoro::Task<QList<Embed>> EmbedsService::list(QString teamId) const
{
    Json query{{"team_id", teamId}};
    const Json body = jsonObject(co_await _client.get(QStringLiteral("/embeds"), std::move(query)));
    co_return embedsFromItems(embedItems(body));
}

QCoro::Task<EmbedWrite> EmbedsService::create(QString name, QString teamId) const
{
    Json body{{"team_id", teamId}, {"name", name}};
    co_return EmbedWrite::fromJson(jsonObject(co_await _client.post(QStringLiteral("/embeds"), std::move(body))));
}

QCoro::Task<EmbedWrite> EmbedsService::update(QString embedId, EmbedChanges changes, bool dryRun) const
{
    const QString path = embedPath(embedId);
    Json query = dryRun ? Json{{"dry_run", "true"}} : Json();
    co_return EmbedWrite::fromJson(jsonObject(co_await _client.patch(path, changes.values(), std::move(query))));
}

QCoro::Task<EmbedWrite> EmbedsService::archive(QString embedId) const
{
    const QString path = embedPath(embedId, "/archive");
    co_return EmbedWrite::fromJson(jsonObject(co_await _client.post(path)));
}

QCoro::Task<EmbedWrite> EmbedsService::setAvatar(QString embedId, QByteArray bytes, QString fileName) const
{
    const QString path = embedPath(embedId, "/avatar");
    HttpMultipartPart file;
    file.name = QStringLiteral("file");
    file.fileName = fileName;
    file.data = std::move(bytes);
    BackendRequestBody body = BackendRequestBody::multipart({file});
    co_return EmbedWrite::fromJson(jsonObject(co_await _client.post(path, std::move(body))));
}

QCoro::Task<EmbedInstructions> EmbedsService::instructions(QString embedId) const
{
    const QString path = embedPath(embedId, "/instructions");
    co_return EmbedInstructions::fromJson(jsonObject(co_await _client.get(path)));
}

QCoro::Task<EmbedInstructions> EmbedsService::setInstructions(QString embedId, QString content,
                                                              std::optional<QString> baseSha256) const
{
    const QString path = embedPath(embedId, "/instructions");
    Json body{{"content", content}};
    if (baseSha256)
        body["base_content_sha256"] = *baseSha256;
    co_return EmbedInstructions::fromJson(jsonObject(co_await _client.put(path, std::move(body))));
}

QCoro::Task<EmbedWrite> EmbedsService::revokeSessions(QString embedId) const
{
    const QString path = embedPath(embedId, "/sessions/revoke");
    co_return EmbedWrite::fromJson(jsonObject(co_await _client.post(path)));
}

QCoro::Task<EmbedWrite> EmbedsService::rotateSecret(QString embedId, bool immediately) const
{
    const QString path = embedPath(embedId, "/secret/rotate");
    Json body{{"immediately", immediately}};
    co_return EmbedWrite::fromJson(jsonObject(co_await _client.post(path, std::move(body))));
}

QCoro::Task<EmbedSecret> EmbedsService::revealSecret(QString embedId) const
{
    const QString path = embedPath(embedId, "/secret/reveal");
    co_return EmbedSecret::fromJson(jsonObject(co_await _client.post(path)));
}

QCoro::Task<EmbedWrite> EmbedsService::revokePreviousSecret(QString embedId, qint64 secretVersion) const
{
    const QString path = embedPath(embedId, "/secret/revoke-previous");
    Json body{{"secret_version", secretVersion}};
    co_return EmbedWrite::fromJson(jsonObject(co_await _client.post(path, std::move(body))));
}

QCoro::Task<EmbedUsage> EmbedsService::usage(QString embedId) const
{
    const QString path = embedPath(embedId, "/usage");
    co_return EmbedUsage::fromJson(jsonObject(co_await _client.get(path)));
}

QCoro::Task<EmbedEndUsersPage> EmbedsService::endUsers(QString embedId, std::optional<QString> cursor) const
{
    const QString path = embedPath(embedId, "/end-users");
    Json query{{"limit", kEndUsersPageSize}};
    if (cursor)
        query["cursor"] = *cursor;
    co_return EmbedEndUsersPage::fromJson(jsonObject(co_await _client.get(path, std::move(query))));
}

QCoro::Task<QList<EmbedLink>> EmbedsService::links() const
{
    const Json body = jsonObject(co_await _client.get(QStringLiteral("/embeds/links")));
    QList<EmbedLink> out;
    for (const Json& item : embedItems(body))
        out.append(EmbedLink::fromJson(item));
    co_return out;
}

QCoro::Task<void> EmbedsService::unlink(QString embedId) const
{
    const QString path = embedPath(embedId, "/link");
    co_await _client.del(path);
}

QString EmbedsService::cacheKey(const QString& userId, const QString& teamId)
{
    return QStringLiteral("embeds_v1_%1_%2").arg(userId, teamId);
}

QString EmbedsService::usageCacheKey(const QString& userId, const QString& embedId)
{
    return QStringLiteral("embed_usage_v1_%1_%2").arg(userId, embedId);
}

QString EmbedsService::instructionsCacheKey(const QString& userId, const QString& embedId)
{
    return QStringLiteral("embed_instructions_v1_%1_%2").arg(userId, embedId);
}

std::optional<Json> EmbedsService::readJson(const QString& key) const
{
    const std::optional<QString> text = _preferences.getString(key);
    if (!text)
        return std::nullopt;
    return parseJson(*text);
}

void EmbedsService::writeJson(const QString& key, const Json& value) const
{
    try {
        _preferences.setString(key, toJsonString(value));
    } catch (const std::exception& error) {
        qDebug().noquote() << "Embeds cache write failed: " << error.what();
    }
}

std::optional<QList<Embed>> EmbedsService::readCache(const QString& userId, const QString& teamId) const
{
    const std::optional<Json> json = readJson(cacheKey(userId, teamId));
    if (!json || !json->is_array())
        return std::nullopt;
    try {
        return embedsFromItems(JsonRead::objectList(*json));
    } catch (const std::exception& error) {
        qDebug().noquote() << "Embeds cache unreadable: " << error.what();
        return std::nullopt;
    }
}

std::optional<EmbedUsage> EmbedsService::readUsageCache(const QString& userId, const QString& embedId) const
{
    const std::optional<Json> json = readJson(usageCacheKey(userId, embedId));
    if (!json || !json->is_object())
        return std::nullopt;
    try {
        return EmbedUsage::fromJson(*json);
    } catch (const std::exception& error) {
        qDebug().noquote() << "Embeds cache unreadable: " << error.what();
        return std::nullopt;
    }
}

std::optional<EmbedInstructions> EmbedsService::readInstructionsCache(const QString& userId,
                                                                       const QString& embedId) const
{
    const std::optional<Json> json = readJson(instructionsCacheKey(userId, embedId));
    if (!json || !json->is_object())
        return std::nullopt;
    try {
        return EmbedInstructions::fromJson(*json);
    } catch (const std::exception& error) {
        qDebug().noquote() << "Embeds cache unreadable: " << error.what();
        return std::nullopt;
    }
}

void EmbedsService::writeCache(const QString& userId, const QString& teamId, const QList<Embed>& embeds) const
{
    Json list = Json::array();
    for (const Embed& embed : embeds)
        list.push_back(embed.toJson());
    writeJson(cacheKey(userId, teamId), list);
}

void EmbedsService::writeUsageCache(const QString& userId, const QString& embedId, const EmbedUsage& usage) const
{
    writeJson(usageCacheKey(userId, embedId), usage.toJson());
}

void EmbedsService::writeInstructionsCache(const QString& userId, const QString& embedId,
                                           const EmbedInstructions& instructions) const
{
    writeJson(instructionsCacheKey(userId, embedId), instructions.toJson());
}

bool isSeatingPending(const std::exception_ptr& error)
{
    const auto* refusal = failureAs<BackendApiException>(error);
    return refusal && refusal->status() == 503 && refusal->code() == QLatin1String("seating_unavailable");
}

} // namespace tolvik

#include "services/processes/process_service.h"

#include "services/backend/answer_on_pool.h"
#include "services/backend/backend_json_client.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"

namespace tolvik {

ProcessService::ProcessService(std::unique_ptr<BackendJsonClient> client, PreferencesSource prefs)
    : _client(client ? std::move(client)
                     : std::make_unique<BackendJsonClient>([] { return std::optional<QString>(); }))
    , _prefs(std::move(prefs))
{
}

ProcessService::~ProcessService() = default;

Preferences& ProcessService::prefs() const
{
    return _prefs ? _prefs() : Preferences::instance();
}

QCoro::Task<ProcessPage> ProcessService::list(std::optional<QString> cursor, QString query,
                                              std::optional<QString> teamId) const
{
    Json params = Json::object();
    if (teamId)
        params["team_id"] = *teamId;
    const QString trimmed = query.trimmed();
    if (!trimmed.isEmpty())
        params["q"] = trimmed;
    params["limit"] = kPageSize;
    if (cursor)
        params["cursor"] = *cursor;
    Json answer = co_await _client->get(QStringLiteral("/processes"), std::move(params));
    auto reading = readObjectOnPool(std::move(answer), [](const Json& reply) { return ProcessPage::fromJson(reply); });
    co_return co_await std::move(reading);
}

QCoro::Task<std::optional<ProcessDocument>> ProcessService::get(QString processId) const
{
    Json answer;
    try {
        answer = co_await _client->get(QStringLiteral("/processes/") + BackendJsonClient::pathPart(processId));
    } catch (const BackendApiException& refusal) {
        if (refusal.status() == 404)
            co_return std::nullopt;
        throw;
    }
    co_return ProcessDocument::fromJson(jsonObject(answer));
}

QCoro::Task<ProcessDocument> ProcessService::create(std::optional<QString> teamId) const
{
    Json body = Json::object();
    body["title"] = "Untitled process";
    if (teamId)
        body["team_id"] = *teamId;
    const Json answer = jsonObject(co_await _client->post(QStringLiteral("/processes"), std::move(body)));
    const auto process = answer.find("process");
    co_return ProcessDocument::fromJson(process == answer.end() ? Json() : *process);
}

QCoro::Task<void> ProcessService::link(QString processId, ProcessSubject subject, QString subjectId) const
{
    Json body = Json::object();
    body[process_subject::idKey(subject).toStdString()] = subjectId;
    co_await _client->post(QStringLiteral("/processes/") + BackendJsonClient::pathPart(processId) + QStringLiteral("/links"),
                           std::move(body));
}

QCoro::Task<void> ProcessService::unlink(QString processId, ProcessSubject subject, QString subjectId) const
{
    Json query = Json::object();
    query[process_subject::idKey(subject).toStdString()] = subjectId;
    co_await _client->del(QStringLiteral("/processes/") + BackendJsonClient::pathPart(processId) + QStringLiteral("/links"),
                          std::move(query));
}

QCoro::Task<ProcessDocument> ProcessService::setDescription(QString processId, QString description) const
{
    Json body = Json::object();
    body["description"] = description;
    const Json answer = jsonObject(co_await _client->put(
        QStringLiteral("/processes/") + BackendJsonClient::pathPart(processId) + QStringLiteral("/description"),
        std::move(body)));
    const auto process = answer.find("process");
    co_return ProcessDocument::fromJson(process == answer.end() ? Json() : *process);
}

QCoro::Task<ProcessesForWork> ProcessService::forWork(ProcessWork work) const
{
    Json query = Json::object();
    query[process_subject::idKey(work.subject()).toStdString()] = work.id();
    Json answer = co_await _client->get(QStringLiteral("/processes/for-work"), std::move(query));
    auto reading = readObjectOnPool(std::move(answer), [](const Json& reply) { return ProcessesForWork::fromJson(reply); });
    co_return co_await std::move(reading);
}

QString ProcessService::cacheKey(const QString& userId, const ProcessWork& work)
{
    return QLatin1String(kCachePrefix) + userId + QLatin1Char('_') + work.key();
}

std::optional<ProcessesForWork> ProcessService::readCache(const QString& userId, const ProcessWork& work) const
{
    if (userId.isEmpty())
        return std::nullopt;
    try {
        const std::optional<QString> text = prefs().getString(cacheKey(userId, work));
        if (!text)
            return std::nullopt;
        const std::optional<Json> json = parseJson(*text);
        if (!json || !json->is_object())
            return std::nullopt;
        return ProcessesForWork::fromJson(*json);
    } catch (...) {
        // A broken entry only costs the first paint.
        logCaughtFailure(logCategory("processes"), "process cache read");
        return std::nullopt;
    }
}

void ProcessService::writeCache(const QString& userId, const ProcessWork& work, const ProcessesForWork& value) const
{
    if (userId.isEmpty())
        return;
    try {
        prefs().setString(cacheKey(userId, work), toJsonString(value.toJson()));
    } catch (...) {
        logCaughtFailure(logCategory("processes"), "process cache write");
    }
}

} // namespace tolvik

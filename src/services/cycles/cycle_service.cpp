#include "services/cycles/cycle_service.h"

#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <utility>

namespace tolvik {

namespace {

const Json* cycleServiceErrorText(const Json& error, const char* key)
{
    const auto it = error.find(key);
    return it != error.end() && it->is_string() ? &*it : nullptr;
}

BackendExchange cycleServiceCall(const char* method, QString path, Json query = Json(), std::optional<Json> body = {})
{
    BackendExchange exchange;
    exchange.method = method;
    exchange.path = std::move(path);
    exchange.query = std::move(query);
    exchange.body = std::move(body);
    return exchange;
}

Json cycleServiceTeamQuery(const QString& teamId)
{
    return Json{{"team_id", teamId}};
}

// The object a write reads under "data"; a success without one is malformed.
const Json& cycleServiceRow(const Json& data, int status)
{
    if (!data.is_object())
        throw CycleApiException::malformed(status);
    return data;
}

} // namespace

CycleApiException::CycleApiException(int status, QString code, QString message)
    : BackendApiException(BackendError::of(status, code, message),
                          QStringLiteral("CycleApiException(%1, %2): %3").arg(status).arg(code, message).toStdString())
{
}

CycleApiException CycleApiException::refused(int status, const Json& body)
{
    QString code = QString::fromLatin1(kRequestFailed);
    QString message = QStringLiteral("The cycle request was refused");
    if (body.is_object()) {
        const auto error = body.find("error");
        if (error != body.end() && error->is_object()) {
            if (const Json* c = cycleServiceErrorText(*error, "code"))
                code = c->get<QString>();
            if (const Json* m = cycleServiceErrorText(*error, "message"))
                message = m->get<QString>();
        }
    }
    return CycleApiException(status, std::move(code), std::move(message));
}

CycleApiException CycleApiException::malformed(int status)
{
    return CycleApiException(status, QString::fromLatin1(kMalformedResponse),
                             QStringLiteral("The cycle API returned an unexpected body"));
}

BackendApiException cycleNotAuthenticated()
{
    return BackendApiException(BackendError::of(std::nullopt, QString::fromLatin1(BackendApiException::kNotAuthenticated),
                                                QStringLiteral("Not authenticated")));
}

CycleService::CycleService(BackendJsonClient client, const Clock& clock) : _client(std::move(client)), _clock(clock) {}

Json CycleService::dataOf(const BackendAnswer& answer)
{
    if (answer.status >= 500) {
        if (answer.failure)
            throw BackendApiException(*answer.failure);
        throw BackendApiException(BackendError::fromAnswer(answer.status, answer.body));
    }
    if (answer.status >= 400)
        throw CycleApiException::refused(answer.status, answer.body);
    if (!isBackendSuccess(answer.status) || !answer.body.is_object())
        throw CycleApiException::malformed(answer.status);
    const auto data = answer.body.find("data");
    return data == answer.body.end() ? Json() : *data;
}

QCoro::Task<Json> CycleService::call(BackendExchange exchange) const
{
    if (!_client.currentToken())
        throw cycleNotAuthenticated();
    const AliveGuard alive = _alive.guard();
    const BackendAnswer answer = co_await _client.exchange(std::move(exchange));
    // The account ended while the request was out: nothing of it is read.
    if (!alive)
        throw BackendApiException::notAuthenticated();
    const int status = answer.status;
    Json data = dataOf(answer);
    co_return Json{{"status", status}, {"data", std::move(data)}};
}

QCoro::Task<QList<Cycle>> CycleService::getCycles(QString teamId) const
{
    auto exchange = cycleServiceCall("GET", QStringLiteral("/"), cycleServiceTeamQuery(teamId));
    const Json answer = co_await call(std::move(exchange));
    const Json& data = answer["data"];
    if (!data.is_array())
        throw CycleApiException::malformed(answer["status"].get<int>());
    co_return cyclesFromRows(data, _clock.now());
}

QCoro::Task<Cycle> CycleService::createCycle(QString teamId) const
{
    auto exchange = cycleServiceCall("POST", QStringLiteral("/"), Json(), Json{{"team_id", teamId}});
    const Json answer = co_await call(std::move(exchange));
    co_return Cycle::fromJson(cycleServiceRow(answer["data"], answer["status"].get<int>()), _clock.now());
}

QCoro::Task<std::optional<Cycle>> CycleService::updateCycle(QString cycleId, QString name) const
{
    auto exchange = cycleServiceCall("PATCH", QStringLiteral("/") + BackendJsonClient::pathPart(cycleId), Json(),
                                     Json{{"name", name}});
    if (_keep) {
        if (!_client.currentToken())
            throw cycleNotAuthenticated();
        KeptWrite write;
        write.entity = QStringLiteral("cycle:") + cycleId;
        write.method = exchange.method;
        write.basePath = _client.basePath();
        write.path = exchange.path;
        write.body = exchange.body;
        const AliveGuard alive = _alive.guard();
        const std::optional<BackendAnswer> kept = co_await _keep(std::move(write));
        if (!alive)
            throw BackendApiException::notAuthenticated();
        if (!kept)
            co_return std::nullopt;
        const Json data = dataOf(*kept);
        co_return Cycle::fromJson(cycleServiceRow(data, kept->status), _clock.now());
    }
    const Json answer = co_await call(std::move(exchange));
    co_return Cycle::fromJson(cycleServiceRow(answer["data"], answer["status"].get<int>()), _clock.now());
}

QCoro::Task<CycleCloseResult> CycleService::closeCycle(QString cycleId) const
{
    auto exchange =
        cycleServiceCall("POST", QStringLiteral("/") + BackendJsonClient::pathPart(cycleId) + QStringLiteral("/close"));
    const Json answer = co_await call(std::move(exchange));
    co_return CycleCloseResult::fromJson(cycleServiceRow(answer["data"], answer["status"].get<int>()));
}

QCoro::Task<CycleProgressReport> CycleService::getCycleProgress(QString cycleId) const
{
    auto exchange = cycleServiceCall("GET", QStringLiteral("/") + BackendJsonClient::pathPart(cycleId)
                                                + QStringLiteral("/progress"));
    const Json answer = co_await call(std::move(exchange));
    co_return CycleProgressReport::fromJson(cycleServiceRow(answer["data"], answer["status"].get<int>()),
                                            _clock.now());
}

QCoro::Task<std::optional<CycleSettings>> CycleService::getCycleSettings(QString teamId) const
{
    auto exchange = cycleServiceCall("GET", QStringLiteral("/settings"), cycleServiceTeamQuery(teamId));
    const Json answer = co_await call(std::move(exchange));
    const Json& data = answer["data"];
    if (data.is_null())
        co_return std::nullopt;
    co_return CycleSettings::fromJson(cycleServiceRow(data, answer["status"].get<int>()));
}

Json CycleService::settingsBody(const CycleSettingsUpdate& v)
{
    Json body = Json::object();
    body["enabled"] = v.enabled;
    body["duration_weeks"] = v.durationWeeks;
    body["start_weekday"] = v.startWeekday;
    body["cooldown_days"] = v.cooldownDays;
    body["upcoming_count"] = v.upcomingCount;
    body["auto_add_started"] = v.autoAddStarted;
    body["auto_rollover"] = v.autoRollover;
    body["default_estimate_hours"] = double(v.defaultEstimateHours);
    return body;
}

QCoro::Task<CycleSettings> CycleService::updateCycleSettings(QString teamId, CycleSettingsUpdate values) const
{
    auto exchange =
        cycleServiceCall("PUT", QStringLiteral("/settings"), cycleServiceTeamQuery(teamId), settingsBody(values));
    const Json answer = co_await call(std::move(exchange));
    co_return CycleSettings::fromJson(cycleServiceRow(answer["data"], answer["status"].get<int>()));
}

QCoro::Task<CycleAssignResult> CycleService::addTasksToCycle(QString cycleId, QStringList taskIds) const
{
    Json ids = Json::array();
    for (const QString& id : taskIds)
        ids.push_back(id);
    auto exchange = cycleServiceCall("POST", QStringLiteral("/") + BackendJsonClient::pathPart(cycleId)
                                                 + QStringLiteral("/tasks"),
                                     Json(), Json{{"task_ids", std::move(ids)}});
    const Json answer = co_await call(std::move(exchange));
    co_return CycleAssignResult::fromJson(cycleServiceRow(answer["data"], answer["status"].get<int>()));
}

QCoro::Task<CycleAssignResult> CycleService::removeTaskFromCycle(QString cycleId, QString taskId) const
{
    auto exchange = cycleServiceCall("DELETE", QStringLiteral("/") + BackendJsonClient::pathPart(cycleId)
                                                   + QStringLiteral("/tasks/") + BackendJsonClient::pathPart(taskId));
    const Json answer = co_await call(std::move(exchange));
    co_return CycleAssignResult::fromJson(cycleServiceRow(answer["data"], answer["status"].get<int>()));
}

} // namespace tolvik

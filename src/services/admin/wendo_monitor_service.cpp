#include "services/admin/wendo_monitor_service.h"

#include "models/common/record_json.h"
#include "services/auth_http/dio_client.h"
#include "services/auth_http/dio_request.h"
#include "utils/json/json.h"
#include "utils/json/large_json.h"
#include "utils/paths/url_parts.h"


namespace tolvik {

namespace {

const QString kWendoMonitorBase = QStringLiteral("/api/v1/wendo-monitor");

QList<QPair<QString, QString>> wendoWindowQuery(int windowDays)
{
    return {{QStringLiteral("window_days"), QString::number(windowDays)}};
}

} // namespace

WendoMonitorService::WendoMonitorService() : WendoMonitorService(std::unique_ptr<DioClient>()) {}

WendoMonitorService::WendoMonitorService(DioTokens tokens)
    : _client(signedDio(DioOptions{.connectTimeoutMs = kConnectTimeoutMs, .receiveTimeoutMs = kReceiveTimeoutMs},
                        std::move(tokens)))
{
}

WendoMonitorService::WendoMonitorService(std::unique_ptr<DioClient> client) : WendoMonitorService(DioTokens::none())
{
    if (client)
        _client = std::move(client);
}

WendoMonitorService::~WendoMonitorService() = default;

QCoro::Task<Json> WendoMonitorService::send(QByteArray method, QString path, Query query,
                                            std::optional<QByteArray> body)
{
    DioRequest request = signedDioRequest(std::move(method), kWendoMonitorBase + path, query, std::move(body));
    // The client stays until its answer, even when the service is dropped meanwhile (its retries
    // and token refreshes go back through it).
    const std::shared_ptr<DioClient> client = _client;
    const HttpResponse response = co_await client->fetch(std::move(request));
    QCoro::Task<std::optional<Json>> parsing = parseLargeJson(response.body);
    const std::optional<Json> parsed = co_await std::move(parsing);
    if (!parsed || !parsed->is_object())
        throw RecordFormatError("wendo monitor: the reply is not a JSON object");
    co_return *parsed;
}

QCoro::Task<WendoSummary> WendoMonitorService::getSummary(int windowDays)
{
    QCoro::Task<Json> sending = send("GET", QStringLiteral("/summary"), wendoWindowQuery(windowDays));
    const Json reply = co_await std::move(sending);
    co_return WendoSummary::fromJson(reply);
}

QCoro::Task<QList<WendoRun>> WendoMonitorService::getRuns(std::optional<QString> status, int windowDays)
{
    Query query = wendoWindowQuery(windowDays);
    if (status)
        query.append({QStringLiteral("status"), *status});
    QCoro::Task<Json> sending = send("GET", QStringLiteral("/runs"), std::move(query));
    const Json reply = co_await std::move(sending);
    co_return wendoRunsFromReply(reply);
}

QCoro::Task<WendoRun> WendoMonitorService::getRunDetail(QString runId)
{
    QCoro::Task<Json> sending = send("GET", QStringLiteral("/runs/") + pathPart(runId));
    const Json reply = co_await std::move(sending);
    co_return WendoRun::fromJson(reply);
}

QCoro::Task<QList<ByModelRow>> WendoMonitorService::getByModel(int windowDays)
{
    QCoro::Task<Json> sending = send("GET", QStringLiteral("/by-model"), wendoWindowQuery(windowDays));
    const Json reply = co_await std::move(sending);
    co_return byModelRowsFromReply(reply);
}

QCoro::Task<UserUsage> WendoMonitorService::getUserUsage()
{
    QCoro::Task<Json> sending = send("GET", QStringLiteral("/user-usage"));
    const Json reply = co_await std::move(sending);
    co_return UserUsage::fromJson(reply);
}

QCoro::Task<UserUsageRow> WendoMonitorService::setUserCapOverride(QString userId, double cap)
{
    // A decimal on the wire, 750.0 and not 750.
    const Json body{{"cap", cap}};
    QCoro::Task<Json> sending = send("POST", QStringLiteral("/user-usage/") + pathPart(userId) + QStringLiteral("/override"),
                                     {}, QByteArray::fromStdString(body.dump()));
    const Json reply = co_await std::move(sending);
    co_return UserUsageRow::fromJson(reply);
}

QCoro::Task<GlobalLimit> WendoMonitorService::getGlobalLimit()
{
    QCoro::Task<Json> sending = send("GET", QStringLiteral("/global-limit"));
    const Json reply = co_await std::move(sending);
    co_return GlobalLimit::fromJson(reply);
}

QCoro::Task<GlobalLimit> WendoMonitorService::setGlobalLimit(qint64 cap)
{
    const Json body{{"cap", cap}};
    QCoro::Task<Json> sending = send("POST", QStringLiteral("/global-limit/override"), {},
                                     QByteArray::fromStdString(body.dump()));
    const Json reply = co_await std::move(sending);
    co_return GlobalLimit::fromJson(reply);
}

} // namespace tolvik

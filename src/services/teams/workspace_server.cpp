// The workspace's own server: provisioning with its progress texts, start,
// stop, destroy and the AI configuration. Part of TeamService.
#include "services/teams/team_service.h"
#include "services/teams/team_service_impl.h"

#include "core/config/app_constants.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_response.h"
#include "services/http/transport_error.h"
#include "utils/async/completer.h"
#include "utils/json/json_read.h"
#include "utils/json/large_json.h"
#include "utils/time/clock.h"

namespace tolvik {

namespace {

// Waits `ms` on the process scheduler (FakeClock drives it in tests).
[[nodiscard]] QCoro::Task<void> workspaceServerDelay(qint64 ms)
{
    Completer<void> done;
    TimerHandle timer = Scheduler::instance().singleShot(ms, [done]() mutable { done.complete(); });
    co_await done.task();
}

Json workspaceServerFailure(const QString& error)
{
    return Json{{"success", false}, {"error", error.toStdString()}};
}

QString workspaceServerErrorText(const std::exception& error)
{
    if (const auto* api = plainBackendApiException(error))
        return api->message();
    if (const auto* transport = dynamic_cast<const TransportError*>(&error))
        return transport->message();
    return QString::fromUtf8(error.what());
}

// What the settings page shows while the server is being built, by time since
// the request was accepted.
QString workspaceServerProvisioningText(qint64 elapsedMs)
{
    if (elapsedMs < 60'000)
        return QStringLiteral("Creating Postgres database...");
    if (elapsedMs < 120'000)
        return QStringLiteral("Setting up backend server...");
    if (elapsedMs < 180'000)
        return QStringLiteral("Starting services...");
    return QStringLiteral("Almost ready...");
}

} // namespace

QString TeamService::serverBaseUrl()
{
    if (!AppConstants::isEnvironmentLoaded())
        throw EnvNotInitializedError();
    if (const std::optional<QString> cloud = AppConstants::cloudBackendUrl())
        return *cloud;
    return AppConstants::backendUrl();
}

void TeamService::setProvisionProgress(std::function<void(const QString&)> listener)
{
    _d->provisionProgress = std::move(listener);
}

void TeamService::reportProgress(const QString& text) const
{
    if (_d->provisionProgress)
        _d->provisionProgress(text);
}

QCoro::Task<Json> TeamService::provisionServer(QString workspaceId)
{
    const AliveGuard alive = _d->alive.guard();
    try {
        reportProgress(QStringLiteral("Sending provision request..."));
        const QString base = serverBaseUrl() + QStringLiteral("/api/v1/teams/") + BackendJsonClient::pathPart(workspaceId) +
                             QStringLiteral("/server");
        const HttpResponse accepted =
            co_await request("POST", base + QStringLiteral("/provision"), std::nullopt, kProvisionRequestTimeoutMs);
        if (accepted.status != 200) {
            co_return workspaceServerFailure(QStringLiteral("HTTP %1: %2").arg(accepted.status).arg(
                QString::fromUtf8(accepted.body)));
        }
        reportProgress(QStringLiteral("Creating %1 server...").arg(QLatin1String(kHostingProviderName)));
        const Instant deadline = Clock::instance().now().plusMillis(kProvisionDeadlineMs);
        for (qint64 attempt = 1;; ++attempt) {
            if (Clock::instance().now() >= deadline)
                co_return workspaceServerFailure(QStringLiteral("Provisioning timed out after 10 minutes"));
            co_await workspaceServerDelay(kProvisionPollIntervalMs);
            if (!alive)
                co_return workspaceServerFailure(QStringLiteral("Signed out"));
            std::optional<Json> record;
            qsizetype recordBytes = 0;
            try {
                const HttpResponse polled = co_await request("GET", base, std::nullopt, kProvisionPollTimeoutMs);
                if (polled.status == 200) {
                    auto parsing = parseLargeJson(polled.body);
                    record = co_await std::move(parsing);
                    recordBytes = polled.body.size();
                }
            } catch (const std::exception&) {
                // A failed poll is only a missed look; the deadline decides.
            }
            // A long record this look does not keep is freed off the main thread.
            FreeLargeJsonOnPool<std::optional<Json>> freeRecord(record, recordBytes);
            if (!record || !record->is_object())
                continue;
            const QString status = JsonRead::text(*record, "server_status").value_or(QString());
            if (status == QLatin1String("provisioning")) {
                reportProgress(workspaceServerProvisioningText(attempt * kProvisionPollIntervalMs));
            } else if (status == QLatin1String("online")) {
                reportProgress(QStringLiteral("Server is online!"));
                Json result = std::move(*record);
                result["success"] = true;
                result["status"] = "online";
                co_return result;
            } else if (status == QLatin1String("error")) {
                co_return workspaceServerFailure(QStringLiteral("Provisioning failed on server"));
            }
        }
    } catch (const std::exception& error) {
        co_return workspaceServerFailure(workspaceServerErrorText(error));
    }
}

QCoro::Task<Json> TeamService::serverCall(QByteArray method, QString workspaceId, QString suffix, bool creditsAware)
{
    try {
        const QString url = serverBaseUrl() + QStringLiteral("/api/v1/teams/") + BackendJsonClient::pathPart(workspaceId) +
                            QStringLiteral("/server") + suffix;
        const HttpResponse response = co_await request(method, url, std::nullopt, kRequestTimeoutMs);
        if (response.status == 200) {
            auto parsing = parseLargeJson(response.body);
            std::optional<Json> body = co_await std::move(parsing);
            co_return body ? std::move(*body) : Json::object();
        }
        if (creditsAware && response.status == 402)
            co_return workspaceServerFailure(QStringLiteral("Insufficient credits"));
        co_return workspaceServerFailure(QStringLiteral("HTTP %1").arg(response.status));
    } catch (const std::exception& error) {
        co_return workspaceServerFailure(workspaceServerErrorText(error));
    }
}

QCoro::Task<Json> TeamService::startServer(QString workspaceId)
{
    co_return co_await serverCall("POST", workspaceId, QStringLiteral("/start"), true);
}

QCoro::Task<Json> TeamService::stopServer(QString workspaceId)
{
    co_return co_await serverCall("POST", workspaceId, QStringLiteral("/stop"), false);
}

QCoro::Task<Json> TeamService::destroyServer(QString workspaceId)
{
    co_return co_await serverCall("DELETE", workspaceId, QString(), false);
}

QCoro::Task<std::optional<Json>> TeamService::getServerConfig(QString workspaceId)
{
    try {
        const QString url =
            serverBaseUrl() + QStringLiteral("/api/v1/teams/") + BackendJsonClient::pathPart(workspaceId) + QStringLiteral("/server");
        const HttpResponse response = co_await request("GET", url, std::nullopt, kRequestTimeoutMs);
        if (response.status != 200)
            co_return std::nullopt;
        auto parsing = parseLargeJson(response.body);
        std::optional<Json> body = co_await std::move(parsing);
        if (!body || !body->is_object()) {
            FreeLargeJsonOnPool<std::optional<Json>> freeBody(body, response.body.size());
            co_return std::nullopt;
        }
        co_return body;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<bool> TeamService::updateServerConfig(QString workspaceId, ServerConfigChanges changes)
{
    try {
        Json body = Json::object();
        if (changes.aiModelProvider)
            body["ai_model_provider"] = changes.aiModelProvider->toStdString();
        if (changes.aiModelName)
            body["ai_model_name"] = changes.aiModelName->toStdString();
        if (changes.aiCharacterName)
            body["ai_character_name"] = changes.aiCharacterName->toStdString();
        if (changes.aiCharacterPrompt)
            body["ai_character_prompt"] = changes.aiCharacterPrompt->toStdString();
        const QString url =
            serverBaseUrl() + QStringLiteral("/api/v1/teams/") + BackendJsonClient::pathPart(workspaceId) + QStringLiteral("/server");
        const HttpResponse response = co_await request("PUT", url, body, kRequestTimeoutMs);
        co_return response.status == 200;
    } catch (const std::exception&) {
        co_return false;
    }
}

} // namespace tolvik

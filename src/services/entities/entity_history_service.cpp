#include "services/entities/entity_history_service.h"

#include "services/backend/backend_api_exception.h"
#include "utils/logging/logging.h"

namespace tolvik {
namespace {

const QLoggingCategory& entityHistoryLog()
{
    return logCategory("linked-work.history");
}

} // namespace

EntityHistoryService::EntityHistoryService(AccessTokenSource tokens)
    : _client(std::move(tokens), QStringLiteral("/api/v1/entities"), kTimeoutMs, kTimeoutMs)
{
}

QList<HistoryEntry> EntityHistoryService::timelineOf(const Json& body)
{
    QList<HistoryEntry> entries;
    if (!body.is_object())
        return entries;
    const auto timeline = body.find("timeline");
    if (timeline == body.end() || !timeline->is_array())
        return entries;
    for (const Json& item : *timeline) {
        if (!item.is_object())
            continue;
        if (HistoryEntry::isMalformed(item))
            throw JsonFormatError("a timeline item of the wrong shape");
        if (std::optional<HistoryEntry> entry = HistoryEntry::fromTimeline(item))
            entries.append(std::move(*entry));
    }
    return entries;
}

QCoro::Task<QList<HistoryEntry>> EntityHistoryService::getHistory(QString entityId) const
{
    if (!_client.currentToken())
        co_return QList<HistoryEntry>{};
    BackendExchange call;
    call.path = QLatin1Char('/') + BackendJsonClient::pathPart(entityId) + QStringLiteral("/history");
    call.query = Json{{"limit", 100}};
    const BackendAnswer answer = co_await _client.exchange(std::move(call));
    // Any 2xx is an answer; a refusal names its status.
    if (answer.failure) {
        BackendError error = *answer.failure;
        error.message = QStringLiteral("History request failed (") + QString::number(answer.status) + QLatin1Char(')');
        throw BackendApiException(std::move(error));
    }
    co_return timelineOf(answer.body);
}

QCoro::Task<bool> EntityHistoryService::restoreVersion(QString entityId, qint64 versionNumber) const
{
    if (!_client.currentToken())
        co_return false;
    try {
        BackendExchange call;
        call.method = "POST";
        call.path = QLatin1Char('/') + BackendJsonClient::pathPart(entityId) + QStringLiteral("/restore-version");
        call.query = Json{{"version_number", QString::number(versionNumber).toStdString()}};
        const BackendAnswer answer = co_await _client.exchange(std::move(call));
        if (answer.failure)
            qCWarning(entityHistoryLog()).noquote()
                << "[EntityHistory] restore failed: " + QString::number(answer.status) + QLatin1Char(' ')
                       + answer.failure->message;
        co_return answer.isSuccess();
    } catch (...) {
        logCaughtFailure(entityHistoryLog(), "[EntityHistory] restore");
    }
    co_return false;
}

} // namespace tolvik

#include "providers/embeds/workspace_embeds_provider.h"

#include "providers/session/account_session_provider.h"
#include "providers/state/failed_read_retry.h"
#include "providers/state/window_owners.h"
#include "providers/session/session_dio.h"
#include "services/auth_http/dio_service.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "services/auth_http/api_error_message.h"
#include "services/embeds/embeds_service.h"
#include "services/gateway/chat_gateway.h"
#include "services/session/account_session.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QDebug>
#include <QPointer>

namespace tolvik {

bool WorkspaceEmbeds::operator==(const WorkspaceEmbeds& other) const
{
    if (error != other.error || embeds.has_value() != other.embeds.has_value())
        return false;
    if (!embeds)
        return true;
    if (embeds->size() != other.embeds->size())
        return false;
    for (qsizetype i = 0; i < embeds->size(); ++i)
        if ((*embeds)[i].toJson() != (*other.embeds)[i].toJson())
            return false;
    return true;
}

QCoro::Task<QList<Embed>> fetchWorkspaceEmbeds(QString teamId, std::shared_ptr<DioService> dio)
{
    if (!dio)
        co_return QList<Embed>();
    QList<QPair<QString, QString>> query;
    query.append(qMakePair(QStringLiteral("team_id"), teamId));
    const QString path = QStringLiteral("/api/v1/embeds");
    // The client puts the current, refreshed token in place of this one.
    DioRequest request;
    request.http.setHeader("Authorization", "Bearer placeholder");
    // A refusal is read below, not thrown.
    request.acceptAnyStatus = true;
    const HttpResponse response = co_await dio->get(path, query, std::move(request));
    if (response.status == 403)
        co_return QList<Embed>();
    if (!response.isSuccess())
        throw BackendApiException(response.status, QStringLiteral("embeds_failed"),
                                  QStringLiteral("Couldn't load the embeds (%1)").arg(response.status));
    const std::optional<Json> body = parseJson(QByteArrayView(response.body));
    QList<Embed> out;
    const Json* items = body ? JsonRead::field(*body, "items") : nullptr;
    if (!items || !items->is_array())
        co_return out;
    for (const Json& item : *items) {
        try {
            out.append(Embed::fromJson(item));
        } catch (const std::exception& error) {
            qWarning() << "embeds: skipped a record:" << error.what();
        }
    }
    co_return out;
}

WorkspaceEmbedsNotifier::WorkspaceEmbedsNotifier(QString teamId, WorkspaceEmbedsLoader loader)
    : StateNotifier<WorkspaceEmbeds>(WorkspaceEmbeds{}), _teamId(std::move(teamId)),
      _loader(loader ? std::move(loader) : WorkspaceEmbedsLoader([](QString) -> QCoro::Task<QList<Embed>> {
          co_return QList<Embed>();
      }))
{
    reload();
}

WorkspaceEmbedsNotifier::WorkspaceEmbedsNotifier(QString teamId, QString userId, EmbedsService& service,
                                                 Scheduler* retries, GatewayConnectHook onReconnect)
    : StateNotifier<WorkspaceEmbeds>(WorkspaceEmbeds{}), _teamId(std::move(teamId)), _userId(std::move(userId)),
      _service(&service)
{
    if (retries) {
        _retry = std::make_unique<FailedReadRetry>(
            *retries, [this](const QString&) { reload(); },
            [this](const QString&) { return !isDisposed() && listenerCount() > 0 && state().error.has_value(); });
    }
    if (onReconnect) {
        QPointer<WorkspaceEmbedsNotifier> self(this);
        _stopReconnects = onReconnect([self] {
            if (self && !self->isDisposed() && self->state().error)
                self->reload();
        });
    }
    reload();
}

WorkspaceEmbedsNotifier::~WorkspaceEmbedsNotifier()
{
    if (!isDisposed())
        dispose();
}

void WorkspaceEmbedsNotifier::onDispose()
{
    if (auto stop = std::exchange(_stopReconnects, nullptr))
        stop();
    if (_retry)
        _retry->stop();
    StateNotifier<WorkspaceEmbeds>::onDispose();
}

void WorkspaceEmbedsNotifier::readEnded(const std::exception_ptr& failure)
{
    if (!_retry)
        return;
    if (failure)
        _retry->readFailed(QString(), failure);
    else
        _retry->readSucceeded(QString());
}

void WorkspaceEmbedsNotifier::reload()
{
    if (isDisposed())
        return;
    if (_service)
        spawn(runCached(++_generation), "embeds.load");
    else
        spawn(run(++_generation), "embeds.load");
}

QCoro::Task<void> WorkspaceEmbedsNotifier::runCached(quint64 generation)
{
    QPointer<WorkspaceEmbedsNotifier> self(this);
    EmbedsService* service = _service;
    const QString userId = _userId;
    const QString teamId = _teamId;
    const std::optional<QList<Embed>> cached = service->readCache(userId, teamId);
    if (cached)
        setState(WorkspaceEmbeds{cached, state().error});
    std::optional<QList<Embed>> loaded;
    std::exception_ptr failure;
    try {
        loaded = co_await service->list(teamId);
    } catch (...) {
        failure = std::current_exception();
        logCaughtFailure(logCategory("embeds"), "loading a workspace's embeds", QtInfoMsg);
    }
    if (!self || self->isDisposed() || self->_generation != generation)
        co_return;
    if (loaded) {
        service->writeCache(userId, teamId, *loaded);
        self->readEnded(nullptr);
        self->setState(WorkspaceEmbeds{std::move(loaded), std::nullopt});
        co_return;
    }
    const auto* refusal = failureAs<BackendApiException>(failure);
    if (refusal && refusal->status() == 403) {
        // No access any more: nothing of it is kept.
        service->writeCache(userId, teamId, {});
        self->readEnded(nullptr);
        self->setState(WorkspaceEmbeds{QList<Embed>(), std::nullopt});
        co_return;
    }
    // Nothing known is never shown as "no embeds": the failure stands beside what was known.
    self->readEnded(failure);
    self->setState(WorkspaceEmbeds{self->state().embeds, apiErrorMessage(failure)});
}

QCoro::Task<void> WorkspaceEmbedsNotifier::run(quint64 generation)
{
    QPointer<WorkspaceEmbedsNotifier> self(this);
    std::optional<QList<Embed>> loaded;
    std::exception_ptr failure;
    try {
        loaded = co_await _loader(_teamId);
    } catch (...) {
        failure = std::current_exception();
        logCaughtFailure(logCategory("embeds"), "loading a workspace's embeds", QtInfoMsg);
    }
    if (!self || self->isDisposed() || self->_generation != generation)
        co_return;
    self->readEnded(failure);
    if (loaded)
        self->setState(WorkspaceEmbeds{std::move(loaded), std::nullopt});
    else
        self->setState(WorkspaceEmbeds{self->state().embeds, apiErrorMessage(failure)});
}

const FamilyProvider<WorkspaceEmbedsNotifier, QString> workspaceEmbedsProvider{
    "workspaceEmbedsProvider",
    [](StateContainer& container, const QString& teamId) {
        AccountSession* session = sessionOf(container);
        if (!session)
            return std::make_unique<WorkspaceEmbedsNotifier>(
                teamId, [](QString) -> QCoro::Task<QList<Embed>> { co_return QList<Embed>(); });
        if (session->userId().isEmpty())
            return std::make_unique<WorkspaceEmbedsNotifier>(
                teamId, [](QString) -> QCoro::Task<QList<Embed>> { co_return QList<Embed>(); });
        return std::make_unique<WorkspaceEmbedsNotifier>(teamId, session->userId(), EmbedsService::of(*session),
                                                         windowProcessScheduler(container),
                                                         gatewayReconnects(session->gateway()));
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik

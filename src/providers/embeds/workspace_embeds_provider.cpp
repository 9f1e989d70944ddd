#include "providers/embeds/workspace_embeds_provider.h"

#include "providers/session/account_session_provider.h"
#include "providers/session/session_dio.h"
#include "services/auth_http/dio_service.h"
#include "services/backend/backend_api_exception.h"
#include "services/backend/backend_json_client.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"

#include <QDebug>
#include <QPointer>

namespace tolvik {

bool WorkspaceEmbeds::operator==(const WorkspaceEmbeds& other) const
{
    if (embeds.has_value() != other.embeds.has_value())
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

void WorkspaceEmbedsNotifier::reload()
{
    if (isDisposed())
        return;
    spawn(run(++_generation), "embeds.load");
}

QCoro::Task<void> WorkspaceEmbedsNotifier::run(quint64 generation)
{
    QPointer<WorkspaceEmbedsNotifier> self(this);
    std::optional<QList<Embed>> loaded;
    try {
        loaded = co_await _loader(_teamId);
    } catch (const std::exception& error) {
        qWarning() << "embeds: load failed:" << error.what();
    }
    if (!self || self->isDisposed() || self->_generation != generation || !loaded)
        co_return;
    self->setState(WorkspaceEmbeds{std::move(loaded)});
}

const FamilyProvider<WorkspaceEmbedsNotifier, QString> workspaceEmbedsProvider{
    "workspaceEmbedsProvider",
    [](StateContainer& container, const QString& teamId) {
        AccountSession* session = sessionOf(container);
        if (!session)
            return std::make_unique<WorkspaceEmbedsNotifier>(
                teamId, [](QString) -> QCoro::Task<QList<Embed>> { co_return QList<Embed>(); });
        return std::make_unique<WorkspaceEmbedsNotifier>(
            teamId, [dio = sessionDio(*session)](QString id) { return fetchWorkspaceEmbeds(std::move(id), dio); });
    },
    FamilyOptions{.autoDispose = true}};

} // namespace tolvik

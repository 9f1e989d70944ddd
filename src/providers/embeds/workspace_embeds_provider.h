#pragma once

#include "models/embeds/embed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/gateway/gateway_catch_up.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class DioService;
class EmbedsService;
class FailedReadRetry;
class Scheduler;

// Reads one workspace's embeds; empty when signed out or refused (403).
using WorkspaceEmbedsLoader = std::function<QCoro::Task<QList<Embed>>(QString teamId)>;

// GET "/api/v1/embeds" with "team_id", the records under "items", through `dio` (an account's);
// none (signed out): empty, nothing sent.
[[nodiscard]] QCoro::Task<QList<Embed>> fetchWorkspaceEmbeds(QString teamId, std::shared_ptr<DioService> dio);

// A workspace's embeds as known now; none until a list is known. `error`: the last read failed
// (what was known stays), worded for the user.
struct WorkspaceEmbeds
{
    std::optional<QList<Embed>> embeds;
    std::optional<QString> error;

    bool operator==(const WorkspaceEmbeds& other) const;
};

// One workspace's embeds: none until a list is known; a failed read keeps
// what was known and tells its failure. With `retries`, a read that failed in a way that may
// pass is made again by itself while watched; `onReconnect` makes a failed one again after a
// reconnect.
class WorkspaceEmbedsNotifier final : public StateNotifier<WorkspaceEmbeds>
{
public:
    // `loader`: none = signed out, an empty list.
    explicit WorkspaceEmbedsNotifier(QString teamId, WorkspaceEmbedsLoader loader = {});
    // The user's cached list first, then the backend's, which is cached; a
    // refusal (403) empties both; another failure keeps the cached list, or
    // none when none was cached, with the failure.
    WorkspaceEmbedsNotifier(QString teamId, QString userId, EmbedsService& service, Scheduler* retries = nullptr,
                            GatewayConnectHook onReconnect = {});
    ~WorkspaceEmbedsNotifier() override;

    void reload();

protected:
    void onDispose() override;

private:
    void readEnded(const std::exception_ptr& failure);

    [[nodiscard]] QCoro::Task<void> run(quint64 generation);
    [[nodiscard]] QCoro::Task<void> runCached(quint64 generation);

    QString _teamId;
    WorkspaceEmbedsLoader _loader;
    QString _userId;
    EmbedsService* _service = nullptr;
    quint64 _generation = 0;
    std::unique_ptr<FailedReadRetry> _retry;
    std::function<void()> _stopReconnects;
};

extern const FamilyProvider<WorkspaceEmbedsNotifier, QString> workspaceEmbedsProvider;

} // namespace tolvik

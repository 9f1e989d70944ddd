#pragma once

#include "models/embeds/embed.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class DioService;
class EmbedsService;

// Reads one workspace's embeds; empty when signed out or refused (403).
using WorkspaceEmbedsLoader = std::function<QCoro::Task<QList<Embed>>(QString teamId)>;

// GET "/api/v1/embeds" with "team_id", the records under "items", through `dio` (an account's);
// none (signed out): empty, nothing sent.
[[nodiscard]] QCoro::Task<QList<Embed>> fetchWorkspaceEmbeds(QString teamId, std::shared_ptr<DioService> dio);

// A workspace's embeds as known now; none until a list is known.
struct WorkspaceEmbeds
{
    std::optional<QList<Embed>> embeds;

    bool operator==(const WorkspaceEmbeds& other) const;
};

// One workspace's embeds: none until a list is known; a failed read keeps
// what was known.
class WorkspaceEmbedsNotifier final : public StateNotifier<WorkspaceEmbeds>
{
public:
    // `loader`: none = signed out, an empty list.
    explicit WorkspaceEmbedsNotifier(QString teamId, WorkspaceEmbedsLoader loader = {});
    // The user's cached list first, then the backend's, which is cached; a
    // refusal (403) empties both; another failure keeps the cached list, or
    // gives an empty one when none was cached.
    WorkspaceEmbedsNotifier(QString teamId, QString userId, EmbedsService& service);

    void reload();

private:
    [[nodiscard]] QCoro::Task<void> run(quint64 generation);
    [[nodiscard]] QCoro::Task<void> runCached(quint64 generation);

    QString _teamId;
    WorkspaceEmbedsLoader _loader;
    QString _userId;
    EmbedsService* _service = nullptr;
    quint64 _generation = 0;
};

extern const FamilyProvider<WorkspaceEmbedsNotifier, QString> workspaceEmbedsProvider;

} // namespace tolvik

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

    void reload();

private:
    [[nodiscard]] QCoro::Task<void> run(quint64 generation);

    QString _teamId;
    WorkspaceEmbedsLoader _loader;
    quint64 _generation = 0;
};

extern const FamilyProvider<WorkspaceEmbedsNotifier, QString> workspaceEmbedsProvider;

} // namespace tolvik

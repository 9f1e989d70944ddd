#pragma once

#include "models/stages/stage_group.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AccountSlots;
class BackendJsonClient;
class Preferences;
class StateContainer;

struct StagesState
{
    // A workspace is absent until its pipelines were painted from the cache or loaded.
    QHash<QString, QList<StageGroup>> groupsByTeam;

    std::optional<QList<StageGroup>> groupsOf(const QString& teamId) const;
    bool operator==(const StagesState&) const = default;
};

// The workspaces' pipelines, kept per signed-in user in the preferences
// ("stage_groups_v1_" + user + "_" + workspace) so they paint before the
// backend answers.
class StagesNotifier final : public StateNotifier<StagesState>
{
public:
    // Speaks with `tokens` (the window's account's). `slots` and `preferences` none: the process's.
    StagesNotifier(StateContainer& container, std::function<std::optional<QString>()> tokens,
                   AccountSlots* slots = nullptr, Preferences* preferences = nullptr);
    ~StagesNotifier() override;

    static QString cacheKey(const QString& userId, const QString& teamId);

    // Nothing without a signed-in user or while the workspace loads already;
    // paints the cached pipelines when the state has none, then loads them.
    // Failures are swallowed.
    [[nodiscard]] QCoro::Task<void> loadGroups(QString teamId);
    bool isLoading(const QString& teamId) const { return _loading.contains(teamId); }

    // Saves a pipeline (a new one applies to tasks), puts the saved one in place
    // of the one with its key (or appends it) and writes the cache. Failures of
    // the request go through.
    [[nodiscard]] QCoro::Task<StageGroup> defineGroup(QString key, QString name, QList<StageDefinition> stages,
                                                      QString teamId, QStringList terminalStages, bool update);

protected:
    void onDispose() override;

private:
    std::optional<QString> owner() const;
    void store(const QString& userId, const QString& teamId, QList<StageGroup> groups);

    StateContainer* _container;
    Preferences* _preferences;
    // Shared with calls in flight, which may outlive the holder.
    std::shared_ptr<BackendJsonClient> _client;
    QSet<QString> _loading;
    std::function<void()> _removeReset;
};

extern const Provider<StagesNotifier> stagesProvider;

} // namespace tolvik

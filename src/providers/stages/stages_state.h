#pragma once

#include "models/stages/stage_group.h"
#include "models/stages/subject_stage.h"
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

// The last refused stage change of a task in one pipeline.
struct StageFailure
{
    QString stage; // the stage asked for
    QString message;
    bool operator==(const StageFailure&) const = default;
};

// The key of a task's change in one pipeline: task id, ":", group key.
QString stageFailureKey(const QString& taskId, const QString& groupKey);

struct StagesState
{
    // A workspace is absent until its pipelines were painted from the cache or loaded.
    QHash<QString, QList<StageGroup>> groupsByTeam;
    // A task's places, one per pipeline; absent until known.
    QHash<QString, QList<SubjectStage>> taskStages;
    // Stage changes waiting for the backend, by stageFailureKey.
    QSet<QString> pending;
    QHash<QString, StageFailure> failures;

    std::optional<QList<StageGroup>> groupsOf(const QString& teamId) const;
    bool operator==(const StagesState&) const = default;
};

// The first pipeline with the key among the workspace's, else among all workspaces' (in team id
// order); none otherwise.
std::optional<StageGroup> findStageGroup(const QHash<QString, QList<StageGroup>>& groupsByTeam,
                                         const QString& groupKey, const std::optional<QString>& teamId);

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

    // The least of a task's stages the task store needs; reading a task's stages and telling the
    // task store of terminal moves come with the stages views.
    //
    // Records a stage change the backend already made (a task write reported it): no request.
    void noteTaskStage(const QString& taskId, const StageGroup& group, const QString& stage);
    // Shows the stage at once (pending until the answer) and sets it on the backend. The answer,
    // or none when it failed: the task's places are put back and the failure kept ("Couldn't
    // change the stage." or the backend's text). Never throws.
    [[nodiscard]] QCoro::Task<std::optional<StageSetResult>> setTaskStage(QString taskId, StageGroup group,
                                                                         QString stage);
    static QString taskStagesCacheKey(const QString& userId, const QString& taskId);

protected:
    void onDispose() override;

private:
    std::optional<QString> owner() const;
    void store(const QString& userId, const QString& teamId, QList<StageGroup> groups);
    void cacheTaskStages(const QString& userId, const QString& taskId, const QList<SubjectStage>& stages);
    Preferences& preferences() const;

    StateContainer* _container;
    Preferences* _preferences;
    // Shared with calls in flight, which may outlive the holder.
    std::shared_ptr<BackendJsonClient> _client;
    QSet<QString> _loading;
    std::function<void()> _removeReset;
};

extern const Provider<StagesNotifier> stagesProvider;

} // namespace tolvik

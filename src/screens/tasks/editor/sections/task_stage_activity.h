#pragma once

#include "widgets/release/release_hold_footer.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class ReleaseCardNotifier;
class StageActivityNotifier;
class StateContainer;
struct StageActivityState;

enum class TaskStageActivityPart { stages, release };
QString taskStageActivityPartName(TaskStageActivityPart part);

// What the release footer offers, from the task's stage activity.
enum class ReleaseHoldAction { none, hold, release };
struct ReleaseHoldPlan
{
    ReleaseHoldFooterInputs footer;
    ReleaseHoldAction action = ReleaseHoldAction::none;
    bool operator==(const ReleaseHoldPlan&) const = default;
};
// "Held · " with the holders (Release when this app's "hold" is vetoed), "Waiting on " them, or
// "Nobody is holding this release" with Hold; no button for a user who may not edit the task.
ReleaseHoldPlan releaseHoldPlan(const StageActivityState& activity, bool mayEdit);

// The "Release" section of a task that stands in the pipeline "release": the release card with
// the hold footer last. Loads the task's release card once, after its first frame; without a
// card it shows nothing.
class TaskReleaseSection : public QWidget
{
    Q_OBJECT

public:
    TaskReleaseSection(StateContainer& state, QString taskId, QString teamId, bool mayEdit,
                       QWidget* parent = nullptr);
    ~TaskReleaseSection() override;

    bool showsCard() const;
    ReleaseHoldFooter* footer() const { return _footer; }

private:
    void rebuild();
    void refreshFooter();

    QPointer<StateContainer> _state;
    QString _taskId;
    QString _teamId;
    bool _mayEdit;
    QVBoxLayout* _column;
    QWidget* _content = nullptr;
    ReleaseHoldFooter* _footer = nullptr;
    QPointer<ReleaseCardNotifier> _cards;
    QPointer<StageActivityNotifier> _activity;
};

// Where a task stands in each of its pipelines, the gates that hold it and its stage history
// ("Stage history"), or, for the release part, the release section. Shown only with a team id
// and both alpha features (phase-three work and release cards) allowed. Only the stages part
// loads the task's stage activity: after its first frame and again whenever the task's
// pipelines change.
class TaskStageActivity : public QWidget
{
    Q_OBJECT

public:
    TaskStageActivity(StateContainer& state, QString taskId, std::optional<QString> teamId, bool mayEdit,
                      TaskStageActivityPart part, QWidget* parent = nullptr);
    ~TaskStageActivity() override;

    // What the body last asked the store to load ("," between the keys); none before.
    const std::optional<QString>& loadedKeys() const { return _loadedKeys; }
    bool showsSection() const;

private:
    void rebuild();
    bool allowed() const;
    void scheduleLoad(const QStringList& keys);

    QPointer<StateContainer> _state;
    QString _taskId;
    std::optional<QString> _teamId;
    bool _mayEdit;
    TaskStageActivityPart _part;
    std::optional<QString> _loadedKeys;
    QVBoxLayout* _column;
    QWidget* _content = nullptr;
    QPointer<StageActivityNotifier> _activity;
};

} // namespace tolvik

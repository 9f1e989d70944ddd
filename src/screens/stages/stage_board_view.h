#pragma once

#include "models/stages/stage_group.h"
#include "models/tasks/records/task.h"
#include "screens/tasks/task_lens_navigation.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace tolvik {

class AnchoredMenu;
class AppEmptyState;
class Clock;
class FilterPillRow;
class GroupBoardNotifier;
class RouterView;
class StageBoard;
class StateContainer;
class TaskLensPills;
class TaskListSkeleton;
class ThemedLabel;

struct StageBoardViewHooks
{
    // None: the router above.
    TaskNavigate navigate;
    // None: the window's snack bars.
    std::function<void(const QString&)> report;
    // Dates the cards; none: the process's.
    const Clock* clock = nullptr;
};

// The page of "/tasks/boards/<key>" ("?parent=<id>"): the header with the pipeline's name, its
// picker among the workspace's task pipelines and "Back to tasks", the lens pills, the parent
// filter, and the board read page by page through the board holder of (pipeline, mine, parent).
// Loads the active workspace's pipelines after its first frame and whenever the workspace
// changes; remembers each pipeline it shows as the board last shown ("tasks.board-pipeline").
class StageBoardView : public QWidget
{
    Q_OBJECT

public:
    StageBoardView(StateContainer& state, QString groupKey, std::optional<QString> parentId,
                   StageBoardViewHooks hooks = {}, QWidget* parent = nullptr);
    ~StageBoardView() override;

    const QString& groupKey() const { return _groupKey; }
    const std::optional<QString>& parentId() const { return _parentId; }
    QString titleText() const;
    // The active workspace's pipelines that serve tasks, as the picker lists them.
    const QList<StageGroup>& taskPipelines() const { return _taskPipelines; }
    const std::optional<StageGroup>& shownPipeline() const { return _shown; }

    bool showsSkeleton() const;
    bool showsNoSuchBoard() const;
    bool showsLoadError() const;
    // The pipelines never read and the backend away: says so until the reconnect reads them.
    bool showsNotLoadedOffline() const;
    bool showsBoard() const;
    bool hasPicker() const;
    bool showsLensPills() const;
    // The parent pill's label; none without a parent filter.
    std::optional<QString> parentPillLabel() const;
    StageBoard* board() const { return _board; }
    GroupBoardNotifier* boardHolder() const;

    // As choosing the pipeline in the picker.
    void choosePipeline(const QString& key);
    // As tapping the parent pill.
    void clearParent();

Q_SIGNALS:
    void openTaskRequested(const QString& taskId);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void refreshHeader();
    void refreshParent();
    void refreshPills();
    void bindBoard(const StageGroup& group, bool mine);
    void unbindBoard();
    void refreshBoard();
    void loadGroups();
    void rememberLater(const QString& key);
    void goTo(const QString& location);
    void report(const QString& text);

    QPointer<StateContainer> _state;
    QString _groupKey;
    std::optional<QString> _parentId;
    StageBoardViewHooks _hooks;
    QList<StageGroup> _taskPipelines;
    std::optional<StageGroup> _shown;
    std::optional<QString> _team;
    bool _mine = false;
    bool _everShown = false;
    QString _remembered;

    ThemedLabel* _title = nullptr;
    QWidget* _pickerSlot = nullptr;
    AnchoredMenu* _picker = nullptr;
    QStringList _pickerKeys;
    TaskLensPills* _pills = nullptr;
    FilterPillRow* _parentRow = nullptr;
    QStackedLayout* _body = nullptr;
    TaskListSkeleton* _skeleton = nullptr;
    QWidget* _noSuchPage = nullptr;
    AppEmptyState* _loadError = nullptr;
    AppEmptyState* _notLoaded = nullptr;
    QWidget* _boardPage = nullptr;
    StageBoard* _board = nullptr;
    QPointer<GroupBoardNotifier> _holder;
    QObject* _boardListen = nullptr;
};

// Builds the board page of "/tasks/boards/<key>" (query "parent") for the router.
void installStageBoardPage(RouterView& router, StateContainer& state);

} // namespace tolvik

#pragma once

#include "models/goals/goal_detail.h"
#include "models/linked_work/history_entry.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QHBoxLayout;
class QStackedWidget;
class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppEmptyState;
class AppTabs;
class GoalFactsLine;
class GoalSummary;
class GoalTasks;
class GoalTitleField;
class ResizablePane;
class TaskHistoryPanel;
class TaskVersionPreview;
class TaskVersionPreviewBar;
class SectionPageHeader;
class StateContainer;
class StrategySections;
struct AccessTarget;

// What the page derives from a goal.
namespace goal_page {
// The server's verdict when it sent one, else the creator or someone on the team.
bool canEdit(const Task& task, const std::optional<QString>& userId);
// The first group's name, "Company" without groups.
QString groupName(const Goal& goal);
// The group, the horizon with the role word (or the role word alone) and "Main", " · " between.
QString kindLine(const Goal& goal);
QString shownTitle(const Goal& goal);
// "About \"title\": " (or about "this goal"), staged in the assistant's thread.
QString askPrompt(const Goal& goal);
// "I want to add a strategy for \"title\"." and the like.
QString planningPrompt(const Goal& goal, bool canEdit, const QString& word);
AccessTarget accessTarget(const Goal& goal);
} // namespace goal_page

// The page of one goal, strategy, milestone or project ("/goals/<id>"): the header with its
// sharing chip and actions, then the banners, the title and facts and a body by role — tabs for
// a goal, the strategy's sections then its tasks, or the tasks then the team. A load that failed
// for another reason than a gone goal shows the error with "Retry".
class GoalPageScreen : public QWidget
{
    Q_OBJECT

public:
    enum class Tab { overview, strategies, work };

    struct Options
    {
        // When given the back button reads "Back" and runs it; else "Back to goals" goes back.
        std::function<void()> leave;
        // Where a location goes; empty: the router above.
        std::function<void(const QString& location)> go;
        std::function<void(const QString& fallback)> back;
        // Added after the header's own actions at every header build (the linked-work toggle).
        std::function<QList<QWidget*>()> headerExtras;
        // Shows the goal's access in the page's linked column; false: the access sheet instead.
        std::function<bool()> showAccess;
    };

    GoalPageScreen(StateContainer& state, QString goalId, Options options = {}, QWidget* parent = nullptr);
    ~GoalPageScreen() override;

    const QString& goalId() const { return _goalId; }
    // Another goal in the same page: back to Overview, then loads it.
    void setGoalId(const QString& goalId);
    Tab tab() const { return _tab; }
    void setTab(Tab tab);
    bool canEdit() const { return _canEdit; }
    bool historyOpen() const { return _historyOpen; }
    // Closing the history also clears a previewed version.
    void toggleHistory();
    void setPreviewEntry(std::optional<HistoryEntry> entry);
    const std::optional<HistoryEntry>& previewEntry() const { return _previewEntry; }
    // Whether the open history stands beside the page (else it takes the page's area).
    bool historyDocked() const;
    TaskHistoryPanel* historyPanel() const;
    TaskVersionPreview* versionPreview() const;
    TaskVersionPreviewBar* versionPreviewBar() const;

    SectionPageHeader* header() const { return _header; }
    // Out of the page's own column, for a frame that places the header itself; the caller owns it.
    SectionPageHeader* takeHeader();
    // Builds the header's actions again (the frame's column state changed).
    void refreshHeader();
    QWidget* shownBody() const;
    QWidget* skeleton() const { return _skeleton; }
    AppEmptyState* notFound() const { return _notFound; }
    AppEmptyState* loadError() const { return _error; }
    QWidget* content() const { return _contentHolder; }
    // The scrolling page of a held goal (what shows once the goal is read).
    QWidget* pageBody() const;
    QLabel* kindLineLabel() const { return _kind; }
    GoalTitleField* titleField() const { return _title; }
    GoalSummary* summary() const { return _summary; }
    // Null unless the role shows them.
    AppTabs* tabs() const { return _tabs; }
    StrategySections* strategySections() const { return _strategy; }
    GoalTasks* tasks() const { return _tasks; }
    QWidget* teamSection() const { return _team; }
    // The role body's parts by object name, top to bottom.
    QStringList bodyOrder() const;
    QString askPromptShown() const { return _askPrompt; }
    AccessTarget accessTarget() const;

Q_SIGNALS:
    // A saved version took the page's place, or the page is back to the live goal.
    void previewShownChanged(bool shown);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showGoal(const QString& goalId);
    void placeHistory(const GoalDetail* detail);
    void placePreview();
    void scheduleRender();
    void render();
    void renderHeader(const GoalDetail* detail);
    void renderRoleBody(const GoalDetail& detail);
    void goBack();
    void open(const QString& location);

    QPointer<StateContainer> _state;
    QString _goalId;
    Options _options;
    Tab _tab = Tab::overview;
    bool _canEdit = false;
    bool _asked = false;
    bool _renderQueued = false;
    std::optional<GoalDetail> _rendered;
    QString _askPrompt;
    QString _headerKey;
    bool _historyOpen = false;
    std::optional<HistoryEntry> _previewEntry;
    bool _previewReported = false;

    SectionPageHeader* _header = nullptr;
    QStackedWidget* _stack = nullptr;
    QWidget* _stage = nullptr;
    QHBoxLayout* _stageRow = nullptr;
    QWidget* _previewHolder = nullptr;
    QPointer<TaskHistoryPanel> _history;
    QPointer<ResizablePane> _historyPane;
    QPointer<TaskVersionPreviewBar> _previewBar;
    QPointer<TaskVersionPreview> _preview;
    QWidget* _skeleton = nullptr;
    AppEmptyState* _notFound = nullptr;
    AppEmptyState* _error = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _contentHolder = nullptr;
    QVBoxLayout* _top = nullptr;   // banners and the retry line
    QLabel* _kind = nullptr;
    GoalTitleField* _title = nullptr;
    GoalFactsLine* _facts = nullptr;
    GoalSummary* _summary = nullptr;
    QVBoxLayout* _bodyColumn = nullptr;
    QWidget* _body = nullptr;
    AppTabs* _tabs = nullptr;
    StrategySections* _strategy = nullptr;
    GoalTasks* _tasks = nullptr;
    QWidget* _team = nullptr;
};

} // namespace tolvik

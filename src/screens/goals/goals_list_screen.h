#pragma once

#include "models/goals/goal.h"
#include "models/goals/goal_list_query.h"
#include "models/goals/goals_view.h"
#include "providers/ask_wendo/ask_wendo.h"
#include "providers/goals/goals_state.h"
#include "screens/goals/goals_nav.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QStackedWidget;

namespace tolvik {

class AppButton;
class AppEmptyState;
class GoalPersonNames;
class GoalsSectionPage;
class KeyedList;
class RouterView;
class StateContainer;
class TaskIconPainter;

// One entry of the goals list, in order.
struct GoalsListEntry
{
    enum class Kind { summary, section, goal, strategy, loadMoreGoals, loadMoreStrategies };
    Kind kind = Kind::summary;
    QString key;
    QString text;                // the summary line or the section's label
    qsizetype count = 0;         // a section's goals, a goal's strategies
    std::optional<Goal> goal;    // goal and strategy rows
    QString parentId;            // a strategy row's goal
    bool open = false;           // a goal row's fold
    bool loadingMore = false;    // pagers
    QString listKey;             // pagers
    bool operator==(const GoalsListEntry&) const = default;
};

// The entries of a period's list: the summary, then per section its header and goal rows, each
// unfolded goal followed by its strategies, then the pagers.
QList<GoalsListEntry> goalsListEntries(const GoalList& list, const QString& group, const QSet<QString>& expanded,
                                       const std::optional<GoalList>& strategies);

// The page at "/goals": the period's goals of the view in sections, strategies unfolded under
// their goals, pagers, and "New goal" (a draft at once, then its page). With the first read failed and nothing held it shows the error with "Retry".
class GoalsListScreen : public QWidget
{
    Q_OBJECT

public:
    // Opens the assistant's thread about a new goal and sends the prompt.
    using AskAssistant =
        std::function<QCoro::Task<bool>(QPointer<QWidget> context, StateContainer& state, WendoSubject subject,
                                        QString prompt)>;

    struct Options
    {
        GoalsNavigation navigation; // empty: the router above the screen
        AskAssistant ask;           // empty: askWendoInRoomOf
        std::function<void(const QString& location)> open; // a goal's page; empty: the router's go
    };

    GoalsListScreen(StateContainer& state, Options options = {}, QWidget* parent = nullptr);
    ~GoalsListScreen() override;

    GoalsSectionPage* page() const { return _page; }
    KeyedList* list() const { return _list; }
    AppEmptyState* emptyState() const { return _empty; }
    AppEmptyState* errorState() const { return _error; }
    // Never read and the backend away: says so, offers no new goal.
    AppEmptyState* notLoadedOfflineState() const { return _notLoaded; }
    QWidget* skeleton() const { return _skeleton; }
    QWidget* shownBody() const;
    AppButton* newGoalButton() const { return _newPrimary; }
    AppButton* emptyNewGoalButton() const { return _newOutline; }
    bool busy() const { return _busy; }
    const QSet<QString>& expanded() const { return _expanded; }
    const QList<GoalsListEntry>& entries() const { return _entries; }
    void toggle(const QString& goalId);

    // Starts a draft in the shown list and asks the assistant about it; ignored while busy.
    [[nodiscard]] QCoro::Task<void> startNewGoal();
    // A goal's page, by the options' open or the router above.
    void openGoal(const QString& goalId);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();
    void scheduleRender();
    void render();
    void refreshButtons();
    void loadMore(const QString& listKey);
    void showNotice(const QString& text);

    struct Delegate;
    QPointer<StateContainer> _state;
    Options _options;
    GoalsSectionPage* _page = nullptr;
    QStackedWidget* _stack = nullptr;
    QWidget* _skeleton = nullptr;
    QWidget* _emptyHolder = nullptr;
    AppEmptyState* _empty = nullptr;
    AppEmptyState* _error = nullptr;
    AppEmptyState* _notLoaded = nullptr;
    bool _notKnown = false; // the shown list never loaded and no answer came
    KeyedList* _list = nullptr;
    AppButton* _newPrimary = nullptr;
    AppButton* _newOutline = nullptr;
    GoalPersonNames* _names = nullptr;
    std::shared_ptr<TaskIconPainter> _icons;
    QSet<QString> _expanded;
    bool _busy = false;
    bool _renderQueued = false;
    int _widthClass = -1;
    QList<GoalsListEntry> _entries;
    QHash<QString, int> _entryAt; // every key's place, the clearance last
    QString _followedList;
    QString _followedStrategies;
    std::optional<GoalListQuery> _strategiesQuery;
    QList<QMetaObject::Connection> _listWatches;
    QMetaObject::Connection _strategiesWatch;
};

// Builds the goals list for the router's "/goals".
void installGoalsPages(RouterView& router, StateContainer& state);

} // namespace tolvik

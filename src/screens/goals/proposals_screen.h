#pragma once

#include "models/goals/goal.h"
#include "models/goals/goal_list_query.h"
#include "screens/goals/goals_nav.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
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
class AppTabs;
class GoalPersonNames;
class GoalsSectionPage;
class KeyedList;
class StateContainer;
class TaskIconPainter;

enum class ProposalsTab { review, mine };

// "/goals/proposals": the active workspace's proposals waiting for the user's review and the
// user's own, each tab's list held by the goals holder. A first read that failed with nothing
// held shows the error with "Retry"; a reread keeps the held rows.
class ProposalsScreen : public QWidget
{
    Q_OBJECT

public:
    struct Options
    {
        GoalsNavigation navigation;                         // empty: the router above the screen
        std::function<void(const QString& location)> open; // a goal's page; empty: the router's go
    };

    explicit ProposalsScreen(StateContainer& state, Options options = {}, QWidget* parent = nullptr);
    ~ProposalsScreen() override;

    ProposalsTab tab() const { return _tab; }
    void setTab(ProposalsTab tab);

    GoalsSectionPage* page() const { return _page; }
    AppTabs* tabs() const { return _tabs; }
    QWidget* skeleton() const { return _skeleton; }
    AppEmptyState* emptyState() const { return _empty; }
    AppEmptyState* errorState() const { return _error; }
    KeyedList* list() const { return _list; }
    QWidget* shownBody() const;
    // The list's keys as shown: "proposal-<id>" rows, then "proposals-load-more" when a next page exists.
    const QStringList& keys() const { return _keys; }

    static QString emptyTitle(ProposalsTab tab);

private:
    struct Delegate;
    std::optional<GoalListQuery> query() const;
    void follow();
    void scheduleRender();
    void render();
    void loadMore();
    void open(const QString& goalId);

    QPointer<StateContainer> _state;
    Options _options;
    ProposalsTab _tab = ProposalsTab::review;
    GoalsSectionPage* _page = nullptr;
    AppTabs* _tabs = nullptr;
    QStackedWidget* _stack = nullptr;
    QWidget* _skeleton = nullptr;
    QWidget* _emptyHolder = nullptr;
    AppEmptyState* _empty = nullptr;
    AppEmptyState* _error = nullptr;
    KeyedList* _list = nullptr;
    GoalPersonNames* _names = nullptr;
    std::shared_ptr<TaskIconPainter> _icons;
    QHash<QString, Goal> _goals; // by row key
    QStringList _keys;
    QString _listKey;
    bool _loadingMore = false;
    bool _renderQueued = false;
    QString _followedKey;
    QMetaObject::Connection _watch;
};

} // namespace tolvik

#pragma once

#include "models/cycles/cycle.h"
#include "screens/tasks/cycles/tasks_cycles_view.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QStackedLayout;
class QStackedWidget;

namespace tolvik {

class AnchoredMenu;
class AppEmptyState;
class AppInput;
class AppTabs;
class CycleBurndownChart;
class CycleProgressBar;
class CycleStatusDot;
class StateContainer;
class TaskLensHeader;
class TaskListSkeleton;
class TasksListView;
class ThemedLabel;

// The cycle's name in the detail header: a field for admins that commits on Enter or when the
// focus leaves (nothing is sent when only outer spaces changed), plain text for everyone else.
// A name arriving from the server replaces the field unless it is what was last committed.
class CycleTitle : public QWidget
{
    Q_OBJECT

public:
    CycleTitle(const Cycle& cycle, bool editable, QWidget* parent = nullptr);

    void setCycle(const Cycle& cycle);
    bool isEditable() const { return _field != nullptr; }
    AppInput* field() const { return _field; }
    QString text() const;
    QString committed() const { return _committed; }
    // As Enter does.
    void commit();
    void focusField();

Q_SIGNALS:
    // The typed text, untrimmed.
    void renameRequested(const QString& name);

private:
    Cycle _cycle;
    AppInput* _field = nullptr;
    ThemedLabel* _label = nullptr;
    QString _committed;
};

// "/tasks/cycles/:cycleId": the header with the cycle's title, "Back to cycles" and for an active or
// cooldown cycle the actions menu ("Move unfinished to the next cycle"); the summary band (dates,
// days left, status, progress); "Overview" (burndown, hour figures, "By assignee") and "Quests"
// (the cycle's tasks). While the cycles load an unknown id shows the skeleton, then "Cycle not found".
class CycleDetailView : public QWidget
{
    Q_OBJECT

public:
    CycleDetailView(StateContainer& state, QString cycleId, CyclesViewHooks hooks = {}, QWidget* parent = nullptr);
    ~CycleDetailView() override;

    QString cycleId() const { return _cycleId; }
    std::optional<Cycle> cycle() const { return _shownCycle; }
    bool showsSkeleton() const;
    bool showsNotFound() const;
    bool showsCycle() const;
    bool isClosing() const { return _closing; }
    bool hasActionsMenu() const;
    int tabIndex() const { return _tab; }
    void setTab(int index);

    CycleTitle* title() const { return _title; }
    AppEmptyState* notFound() const { return _notFound; }
    ThemedLabel* datesLabel() const { return _dates; }
    ThemedLabel* statusLabel() const { return _statusLabel; }
    ThemedLabel* figuresLabel() const { return _figures; }
    CycleBurndownChart* chart() const { return _chart; }
    QWidget* assigneeCards() const { return _assignees; }
    TasksListView* quests() const { return _quests; }
    AnchoredMenu* actionsMenu() const { return _menu; }
    AppTabs* tabs() const { return _tabs; }

    // What "Move unfinished to the next cycle" does; a second call while one runs does nothing.
    [[nodiscard]] QCoro::Task<void> closeCycle();
    [[nodiscard]] QCoro::Task<void> rename(QString name);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshReport();
    void buildPresent(const Cycle& cycle);
    void goTo(const QString& location);
    void report(const QString& text);
    void claimFocus();

    QPointer<StateContainer> _state;
    QString _cycleId;
    CyclesViewHooks _hooks;
    std::optional<Cycle> _shownCycle;
    bool _closing = false;
    int _tab = 0;
    bool _focusClaimed = false;

    QStackedLayout* _pages;
    QWidget* _absentPage;
    QStackedLayout* _absentStack;
    TaskListSkeleton* _skeleton;
    QWidget* _notFoundPage;
    AppEmptyState* _notFound;

    QWidget* _presentPage = nullptr;
    TaskLensHeader* _header = nullptr;
    CycleTitle* _title = nullptr;
    AnchoredMenu* _menu = nullptr;
    ThemedLabel* _dates = nullptr;
    CycleStatusDot* _dot = nullptr;
    ThemedLabel* _statusLabel = nullptr;
    CycleProgressBar* _bar = nullptr;
    AppTabs* _tabs = nullptr;
    QStackedWidget* _tabPages = nullptr;
    CycleBurndownChart* _chart = nullptr;
    ThemedLabel* _figures = nullptr;
    QWidget* _assigneeSection = nullptr;
    QWidget* _assignees = nullptr;
    TasksListView* _quests = nullptr;
};

} // namespace tolvik

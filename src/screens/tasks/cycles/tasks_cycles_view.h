#pragma once

#include "models/cycles/cycle.h"
#include "screens/tasks/task_lens_navigation.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedLayout;

namespace tolvik {

class AppButton;
class AppEmptyState;
class AppIconButton;
class CycleDetailView;
class KeyedList;
class StateContainer;
class TaskLensHeader;
class TaskListSkeleton;

// What the cycles screens reach besides the window's holders; an empty member takes the default.
struct CyclesViewHooks
{
    // Goes to a location; default: the router above the view.
    TaskNavigate navigate;
    // Opens the settings dialog of the team; default: the adaptive dialog over the view.
    std::function<void(QString teamId)> openSettings;
    // Shows a failure for 4 seconds; default: the nearest snack bar.
    std::function<void(QString text)> report;
};

// One line of the cycles list, in order: a section header, the active cycle's card, another
// cycle's row, and the bottom gap that keeps the last section above the floating composer.
struct CycleLensEntry
{
    enum class Kind { section, card, row, gap };
    Kind kind = Kind::row;
    QString key;
    CycleStatus status = CycleStatus::upcoming;
    // Section: its title and the number of its cycles, and whether it is open.
    QString title;
    qsizetype count = 0;
    bool open = true;
    // Card and row: the cycle and its trailing text (days left, or the row's summary).
    std::optional<Cycle> cycle;
    QString trailing;
};

// "/tasks/cycles": the lens header ("Cycles", "Back to tasks", "New cycle" for admins while
// cycles are shown, "Cycle settings"), then the cycles by status in collapsible sections, the
// active one as a card with its progress; or the skeleton while the first read runs, the
// failure with Retry when the first read was refused, or the empty state when there are none or
// cycles are off.
class CyclesListView : public QWidget
{
    Q_OBJECT

public:
    explicit CyclesListView(StateContainer& state, CyclesViewHooks hooks = {}, QWidget* parent = nullptr);
    ~CyclesListView() override;

    TaskLensHeader* header() const { return _header; }
    AppButton* newCycleButton() const { return _newCycle; }
    AppIconButton* settingsButton() const { return _settings; }
    AppEmptyState* emptyState() const { return _empty; }
    AppButton* emptyAction() const { return _emptyAction; }
    KeyedList* list() const { return _list; }
    bool showsSkeleton() const;
    bool showsEmptyState() const;
    // Never read and the backend away: says so, offers no new cycle.
    bool showsNotLoadedOffline() const;
    // Never read and the service refused: the failure with Retry, no new cycle.
    bool showsError() const;
    AppEmptyState* errorState() const { return _error; }
    AppButton* retryButton() const { return _retry; }
    bool showsList() const;
    bool isCreating() const { return _creating; }
    const QList<CycleLensEntry>& entries() const { return _entries; }

    void toggleSection(CycleStatus status);
    // What "New cycle" does; a second call while one runs does nothing.
    [[nodiscard]] QCoro::Task<void> createCycle();
    void openSettings();

private:
    friend class CyclesListDelegate;
    void refresh();
    void goTo(const QString& location);
    void report(const QString& text);

    QPointer<StateContainer> _state;
    CyclesViewHooks _hooks;
    TaskLensHeader* _header;
    AppButton* _newCycle;
    AppIconButton* _settings;
    QStackedLayout* _stack;
    TaskListSkeleton* _skeleton;
    QWidget* _emptyPage;
    AppEmptyState* _empty;
    AppEmptyState* _notLoaded;
    AppEmptyState* _error;
    AppButton* _retry;
    AppButton* _turnOn = nullptr;
    AppButton* _emptyNew = nullptr;
    AppButton* _emptyAction = nullptr;
    KeyedList* _list;
    QList<CycleLensEntry> _entries;
    QHash<QString, qsizetype> _entryAt;
    QHash<int, bool> _open;
    bool _creating = false;
};

// "/tasks/cycles" and "/tasks/cycles/:cycleId": the list without an id, else that cycle's detail.
class TasksCyclesView : public QWidget
{
    Q_OBJECT

public:
    TasksCyclesView(StateContainer& state, std::optional<QString> cycleId, CyclesViewHooks hooks = {},
                    QWidget* parent = nullptr);
    ~TasksCyclesView() override;

    std::optional<QString> cycleId() const { return _cycleId; }
    CyclesListView* listView() const { return _listView; }
    CycleDetailView* detailView() const { return _detailView; }

private:
    std::optional<QString> _cycleId;
    CyclesListView* _listView = nullptr;
    CycleDetailView* _detailView = nullptr;
};

} // namespace tolvik

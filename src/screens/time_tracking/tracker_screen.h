#pragma once

#include "models/time_tracking/tracker_block_pieces.h"
#include "models/time_tracking/tracker_rules.h"
#include "models/time_tracking/tracker_view.h"
#include "models/time_tracking/tracker_wendo_line.h"
#include "providers/time_tracking/tracker_where_rows.h"
#include "screens/time_tracking/tracker_actions_client.h"
#include "widgets/tasks/links/change_task_picker.h"
#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tolvik {

class AppIconButton;
class KeyedList;
class Clock;
class Scheduler;
class SnackBarHost;
class TrackerWendoDrawer;

// What the tracker window's frame gives its main screen.
struct TrackerScreenInputs
{
    std::shared_ptr<TrackerActionsClient> actions;
    const Clock* clock = nullptr;   // required: the process's
    Scheduler* scheduler = nullptr; // required: the process's
    bool onTop = false;
    std::function<void()> onToggleOnTop;
    std::function<void()> onMinimise; // to the pill
};

// Opens the change-task picker; none when dismissed. Tests give their own.
using TrackerTaskPicker = std::function<QCoro::Task<std::optional<TrackerTaskChoice>>(QWidget* context, TaskChoicePickerInput)>;

// The tracker window's main screen: header, banners, the now card, what needs the user, timers,
// today's blocks and the assistant drawer, all read from the view the main window pushes. It
// changes nothing itself: every control sends an action through the guarded runner.
class TrackerScreen : public QWidget
{
    Q_OBJECT

public:
    explicit TrackerScreen(TrackerScreenInputs inputs, QWidget* parent = nullptr);
    ~TrackerScreen() override;

    void setView(std::optional<TrackerView> view);
    void setOnTop(bool onTop);
    void setPicker(TrackerTaskPicker picker) { _picker = std::move(picker); }

    const std::optional<TrackerView>& view() const { return _view; }
    const QStringList& busyKeys() const { return _busy; }
    const std::optional<QString>& openRow() const { return _openRow; }
    // Opens that row (closing any other), or closes the open one.
    void setOpenRow(std::optional<QString> entryId);
    bool drawerOpen() const { return _drawerOpen; }
    void setDrawerOpen(bool open);
    TrackerWendoDrawer* drawer() const { return _drawer; }
    TrackerActionsClient& actions() const { return *_inputs.actions; }
    // The part under the header; hidden until a view arrives.
    QWidget* body() const { return _body; }

    // A where row's chip: the drawer opens and, after the frame, takes the reference.
    void addChip(const TrackerChip& chip);

    // Runs `action` unless `key` is busy; the failure is shown in the window's snack bar.
    // None when skipped or failed.
    template <typename T>
    [[nodiscard]] QCoro::Task<std::optional<T>> run(QString key, std::function<QCoro::Task<T>()> action);

    static const QString kUnreachable;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool beginRun(const QString& key);
    void endRun(const QString& key);
    static void showRunFailure(QPointer<SnackBarHost> snacks, std::exception_ptr failure);
    void startRun(const QString& key, std::function<QCoro::Task<void>()> action);

    void rebuild();
    QWidget* buildTop();
    void addStates(QVBoxLayout* column);
    QWidget* buildList();
    QWidget* dayRow(const TrackerDayBlock& block);
    // The part a key of the list shows; rows whose signature did not change are not built again,
    // so a new view redraws only what moved.
    QWidget* partFor(const QString& key);
    struct RowState
    {
        TrackerDayBlock block;
        bool open = false;
        std::optional<QString> busy;
        bool askBusy = false;
        std::vector<TrackerWatch> watches;
        qint64 minute = 0;
        bool operator==(const RowState&) const = default;
    };
    struct TopState
    {
        TrackerView view; // without today's blocks and the assistant's lines
        bool askedInRow = false;
        QStringList busy;
        bool drawerOpen = false;
        bool operator==(const TopState&) const = default;
    };
    RowState rowState(const TrackerDayBlock& block, Instant now) const;
    std::optional<QString> rowBusy(const TrackerDayBlock& block) const;
    void toggleRow(const QString& entryId);
    void renderDrawer();
    void placeSections();

    // The flows.
    [[nodiscard]] QCoro::Task<void> deleteFlow(TrackerDayBlock block, std::optional<TrackerApp> app,
                                               std::optional<TrackerAgentSession> session,
                                               std::optional<TrackerHeldWindow> window);
    [[nodiscard]] QCoro::Task<void> moveFlow(TrackerDayBlock block, std::optional<TrackerApp> app,
                                             std::optional<TrackerAgentSession> session,
                                             std::optional<TrackerHeldWindow> window, bool notWork, bool unsort);
    [[nodiscard]] QCoro::Task<std::optional<TrackerTaskChoice>> pick(std::optional<QString> taskId,
                                                                     std::vector<TrackerSuggestion> suggestions,
                                                                     bool unsorted, bool offerNotWork = true);
    [[nodiscard]] QCoro::Task<void> openIfCreated(std::optional<QString> taskId);
    [[nodiscard]] QCoro::Task<void> forgetFlow(TrackerDayBlock block, TrackerWhereRow row);
    [[nodiscard]] QCoro::Task<void> neverTrackFlow(QString key, TrackerNeverTarget target, TrackerLevel level);
    [[nodiscard]] QCoro::Task<void> resolveFlow(QString taskId, bool keep);
    [[nodiscard]] QCoro::Task<void> changeDraftFlow(TrackerDraft draft);
    [[nodiscard]] QCoro::Task<void> changeNowFlow(TrackerNowView now);
    void addChipOf(const TrackerDayBlock& block, const TrackerWhereRow& row);
    void showUndo(QPointer<SnackBarHost> snacks, const TrackerChangeResult& result);
    QPointer<SnackBarHost> snackHost() const;
    void snack(const QString& text);

    [[nodiscard]] static QCoro::Task<bool> askVia(QPointer<TrackerScreen> self, QString text, QList<TrackerChip> chips);
    [[nodiscard]] static QCoro::Task<QList<TaskLinkOption>> searchVia(QPointer<TrackerScreen> self, QString query);
    [[nodiscard]] static QCoro::Task<void> decideVia(QPointer<TrackerScreen> self, TrackerWendoLine line,
                                                     TrackerWendoAction action);
    [[nodiscard]] static QCoro::Task<void> markReadVia(std::shared_ptr<TrackerActionsClient> actions, Instant at);

    TrackerScreenInputs _inputs;
    TrackerTaskPicker _picker;
    std::optional<TrackerView> _view;
    std::optional<QString> _openRow;
    QStringList _busy; // in the order the actions started
    std::optional<QString> _createdTask;
    bool _drawerOpen = false;

    AppIconButton* _pin = nullptr;
    QWidget* _body = nullptr;
    QVBoxLayout* _bodyColumn = nullptr;
    QScrollArea* _topScroll = nullptr;
    QVBoxLayout* _topHolder = nullptr;
    QPointer<QWidget> _top; // while the drawer is closed
    class Rows;
    KeyedList* _list = nullptr; // "top" (drawer open), "head", then "row:" + entry id
    QHash<QString, qsizetype> _rowAt;
    QHash<QString, RowState> _rowStates;
    std::optional<TopState> _topState;
    TrackerWendoDrawer* _drawer = nullptr;
    AliveToken _alive;
};

template <typename T>
QCoro::Task<std::optional<T>> TrackerScreen::run(QString key, std::function<QCoro::Task<T>()> action)
{
    if (!beginRun(key))
        co_return std::nullopt;
    // Taken before waiting: the screen may be gone when the answer comes.
    const AliveGuard alive = _alive.guard();
    const QPointer<SnackBarHost> snacks = snackHost();
    std::optional<T> result;
    std::exception_ptr failure;
    try {
        result = co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        showRunFailure(snacks, failure);
    if (alive.isAlive())
        endRun(key);
    co_return result;
}

} // namespace tolvik

#pragma once

#include "models/time_tracking/time_run.h"
#include "models/time_tracking/tracker_block_pieces.h"
#include "models/time_tracking/tracker_rules.h"
#include "models/time_tracking/tracker_view.h"
#include "providers/time_tracking/tracker_where_rows.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace tolvik {

enum class TrackerRole;
class AppIconButton;

// The window-role dot of a block's window row; with a handler its tap opens the role menu.
class TrackerRoleDot : public QWidget
{
    Q_OBJECT

public:
    TrackerRoleDot(std::optional<TrackerRole> role, std::function<void(TrackerRole)> onChanged, QWidget* parent = nullptr);
    static QString labelOf(std::optional<TrackerRole> role);
    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::optional<TrackerRole> _role;
    std::function<void(TrackerRole)> _onChanged;
    class AnchoredMenu* _menu = nullptr;
};

// A small watch icon by kind; its tooltip and accessible name are the watch's sentence.
class TrackerWatchMark : public QWidget
{
    Q_OBJECT

public:
    explicit TrackerWatchMark(const TrackerWatch& watch, QWidget* parent = nullptr);
    bool judging() const { return _judging; }
    QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _judging = false;
};

// One row of "Where" or of an agent session: text, time and its move and delete buttons,
// which show while the pointer is over the row or while one of them runs.
struct TrackerWhereRowFields
{
    int indent = 0;
    QString text;
    QString tooltip;
    bool emphasised = false; // the app rows' text style; else the caption style
    bool muted = false;
    std::optional<qint64> seconds;
    QString moveTooltip;
    QString deleteTooltip;
    bool moving = false;
    bool deleting = false;
    std::function<void()> onMove;
    std::function<void()> onDelete;
    std::function<void()> onTap;
    QWidget* leading = nullptr; // the row takes it
    QWidget* mark = nullptr;    // after the text; the row takes it
    int minHeight = 22;
};

class TrackerWhereRowControl : public QWidget
{
    Q_OBJECT

public:
    explicit TrackerWhereRowControl(TrackerWhereRowFields fields, QWidget* parent = nullptr);
    bool hovered() const { return _hovered; }
    const QString& text() const { return _fields.text; }
    bool offersMove() const { return bool(_fields.onMove); }
    bool offersDelete() const { return bool(_fields.onDelete); }
    AppIconButton* moveButton() const { return _move; }
    AppIconButton* deleteButton() const { return _delete; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyButtons();

    TrackerWhereRowFields _fields;
    AppIconButton* _move = nullptr;
    AppIconButton* _delete = nullptr;
    QWidget* _text = nullptr;
    bool _hovered = false;
};

// What the host gives the block details view.
struct TrackerBlockDetailsInput
{
    TimeEntry entry;
    std::vector<TrackerLocalWindow> windows;
    QHash<QString, TrackerRole> roles;
    QStringList titles;
    QStringList domains;
    QHash<QString, QString> detailApps;
    std::vector<TrackerAgentSession> sessions;
    std::vector<TimeRunPause> pauses;
    std::vector<TrackerWatch> watches; // marked on their windows' rows
    bool draft = false;
    std::optional<QString> busy; // the running action's key
    Instant now;                 // which day the pauses name as today

    std::function<void()> onChangeTask, onNotWork, onUnsort, onKeep, onDiscard, onDelete;
    std::function<void(const TrackerApp&)> onMoveApp, onDeleteApp;
    std::function<void(const TrackerHeldWindow&)> onMoveWindow, onDeleteWindow;
    std::function<void(const TrackerAgentSession&)> onMoveSession, onDeleteSession;
    std::function<void(const TrackerWhereRow&)> onForget;
    std::function<void(const TrackerNeverTarget&, TrackerLevel)> onNeverTrack;
    std::function<void(const TrackerLocalWindow&, TrackerRole)> onRole;
    std::function<void(const TrackerWhereRow&)> onTitle; // may be absent
};

QString trackerReasonText(const TimeEntry& entry);

// The "More" trigger of a block or of the tracker's now card: "Hide details for" and "Never track"
// for each target, then "Delete activity" when `onDelete` is given; a spinner while busy.
QWidget* makeTrackerMoreMenu(std::vector<TrackerNeverTarget> targets,
                             std::function<void(const TrackerNeverTarget&, TrackerLevel)> onNeverTrack,
                             std::function<void()> onDelete, bool busy, bool enabled);
char32_t trackerReasonIcon(const TimeEntry& entry);

// One tracked block as a column: where the time went, the agent sessions beside it, the pauses,
// why it sits on its task and the actions on it. Keeps no state; the host rebuilds it.
class TrackerBlockDetailsView : public QWidget
{
    Q_OBJECT

public:
    explicit TrackerBlockDetailsView(QWidget* parent = nullptr);
    void setInput(TrackerBlockDetailsInput input);
    const TrackerBlockDetailsInput& input() const { return _input; }

private:
    void rebuild();
    void addWhere(QVBoxLayout* column, bool enabled);
    void addAgentRows(QVBoxLayout* column, bool enabled);
    void addActions(QVBoxLayout* column, bool enabled);

    TrackerBlockDetailsInput _input;
    QPointer<QWidget> _body;
};

} // namespace tolvik

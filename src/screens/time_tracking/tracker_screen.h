#pragma once

#include "models/time_tracking/tracker_wendo_line.h"
#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"
#include "widgets/tasks/links/task_link_option.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class TrackerWendoDrawer;

// How the tracker window's main screen reaches the main window.
struct TrackerScreenChannel
{
    // One action; a refusal throws TrackerActionFailed with its sentence.
    std::function<QCoro::Task<Json>(QString action, Json args)> send;
    // None: the window's snack bar.
    std::function<void(const QString& text)> showSnack;
};

// The tracker window's main screen as far as its assistant drawer needs it:
// the day's list above, the drawer below (two fifths and three fifths while
// it is open), the drawer's requests turned into main-window actions.
class TrackerScreen : public QWidget
{
public:
    TrackerScreen(TrackerScreenChannel channel, QWidget* list, QWidget* parent = nullptr);
    ~TrackerScreen() override;

    // Reads "wendo", "wendo_working", "wendo_thread_id" and "wendo_read_at" of a tracker view.
    void setView(const Json& view);
    // A clicked app, window or detail of a row: the drawer opens and takes a reference to it.
    void rowClicked(const TrackerChip& chip);
    void setDrawerOpen(bool open);

    bool drawerOpen() const { return _open; }
    TrackerWendoDrawer* drawer() const { return _drawer; }

    // Runs an action unless one with the same busy key runs; none when it failed or was skipped.
    [[nodiscard]] QCoro::Task<std::optional<Json>> runAction(QString busyKey, QString action, Json args);

private:
    [[nodiscard]] static QCoro::Task<bool> askVia(QPointer<TrackerScreen> self, QString text, QList<TrackerChip> chips);
    [[nodiscard]] static QCoro::Task<QList<TaskLinkOption>> searchVia(QPointer<TrackerScreen> self, QString query);
    [[nodiscard]] static QCoro::Task<void> decideVia(QPointer<TrackerScreen> self, TrackerWendoLine line,
                                                     TrackerWendoAction action);
    [[nodiscard]] static QCoro::Task<void> markReadVia(std::function<QCoro::Task<Json>(QString, Json)> send, Instant at);
    void render();
    void snack(const QString& text);

    TrackerScreenChannel _channel;
    QVBoxLayout* _column = nullptr;
    QWidget* _list = nullptr;
    TrackerWendoDrawer* _drawer = nullptr;
    bool _open = false;
    QList<TrackerWendoLine> _lines;
    bool _working = false;
    std::optional<QString> _threadId;
    std::optional<Instant> _readAt;
    QSet<QString> _busy;
    std::shared_ptr<bool> _alive;
};

} // namespace tolvik

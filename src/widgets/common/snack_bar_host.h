#pragma once

#include "utils/time/clock.h"
#include "widgets/common/snack_bar.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <functional>

namespace tolvik {

class OverlayHost;

struct SnackBarRequest
{
    QString text;                     // shown as plain text
    QString actionLabel;              // empty: no action button
    std::function<void()> onAction;   // runs after the bar has left
    qint64 durationMs = 4000;         // <= 0: stays until dismissed
    SnackBarTone tone = SnackBarTone::plain;
    bool busy = false;                // a small spinner before the text
    // A bar that stays until dismissed gives way at once to the next request.
    bool yieldsToNext = false;
    // Bars of one group: running the action drops the group's queued bars.
    QString group;
};

// Shows one snack bar at a time at the bottom of a window, above what keeps
// clear of bars (kSnackBarKeepsClear); later requests wait in a queue and each
// appears once the previous one has left. A click on the bar or Escape (when
// no menu or panel is open) dismisses it. Time comes from Scheduler::instance(),
// so tests drive it with a fake clock.
class SnackBarHost : public QObject
{
    Q_OBJECT

public:
    enum class DismissReason { Timeout, Action, Dismissed, Cleared };
    Q_ENUM(DismissReason)

    explicit SnackBarHost(OverlayHost* overlays);
    ~SnackBarHost() override;

    // The snack-bar host nearest to `widget` (a region's own, else its window's), or nullptr.
    static SnackBarHost* forWidget(const QWidget* widget);

    // Queues a snack bar; returns its id.
    quint64 show(SnackBarRequest request);
    // Takes the current bar away; the next one follows after the exit gap.
    void dismissCurrent();
    // Takes that bar away: at once when it shows, before it appears when it waits.
    void dismiss(quint64 id);
    // Drops the current bar and everything queued.
    void clear();

    bool isShowing() const { return _current != nullptr; }
    quint64 currentId() const { return _currentId; }
    QString currentText() const;
    // A bar of this text shows or waits.
    bool holds(const QString& text) const;
    QWidget* currentBar() const;
    int queuedCount() const { return static_cast<int>(_queue.size()); }

    // Time between one bar leaving and the next appearing.
    qint64 exitGapMs() const;

Q_SIGNALS:
    void snackBarShown(quint64 id);
    void snackBarDismissed(quint64 id, tolvik::SnackBarHost::DismissReason reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pending
    {
        quint64 id = 0;
        SnackBarRequest request;
    };

    void showNextSoon();
    void showNext();
    void finishCurrent(DismissReason reason);
    void watchWindow(bool on);
    void placeSoon();

    QPointer<OverlayHost> _overlays;
    std::deque<Pending> _queue;
    QPointer<SnackBar> _current;
    quint64 _currentId = 0;
    std::function<void()> _currentAction;
    bool _currentYields = false;
    QString _currentGroup;
    bool _watching = false;
    bool _placing = false;
    quint64 _nextId = 1;
    TimerHandle _timeout;
    TimerHandle _gap;
    bool _leaving = false;
};

} // namespace tolvik

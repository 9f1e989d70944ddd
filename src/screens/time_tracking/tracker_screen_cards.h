#pragma once

#include "models/time_tracking/tracker_block_pieces.h"
#include "models/time_tracking/tracker_rules.h"
#include "models/time_tracking/tracker_view.h"
#include "utils/time/clock.h"
#include "utils/time/instant.h"

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tolvik {

class SmallButton;
class TrackerActionsClient;

// Starts an action under a busy key through the screen's guarded runner.
using TrackerRunner = std::function<void(const QString& key, std::function<QCoro::Task<void>()> action)>;

// The shared text styles of the tracker screen's headings and the now card's title.
QFont trackerHeadingFont();
QFont trackerTitleFont();
// A caption in tabular figures (minutes, totals).
QLabel* makeTrackerFigures(const QString& text);

// The ticking clock of the now card: from `start` to the held time when that lies before now,
// else to now, redrawn every second on the scheduler while shown; muted whenever held.
class TrackerLiveClock : public QWidget
{
    Q_OBJECT

public:
    TrackerLiveClock(Instant start, std::optional<Instant> heldAt, const Clock& clock, Scheduler& scheduler,
                     QWidget* parent = nullptr);
    ~TrackerLiveClock() override;

    QString text() const;
    bool muted() const { return _heldAt.has_value(); }
    bool ticking() const { return _tick.isActive(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Instant _start;
    std::optional<Instant> _heldAt;
    const Clock& _clock;
    Scheduler& _scheduler;
    TimerHandle _tick;
    qsizetype _shownLength = 0;
};

// A faint box in `color` with its icon, the text and an optional ghost button.
class TrackerBanner : public QWidget
{
    Q_OBJECT

public:
    TrackerBanner(char32_t icon, QColor color, const QString& text, const QString& actionLabel = {},
                  std::function<void()> action = {}, QWidget* parent = nullptr);
    const QString& text() const { return _text; }
    SmallButton* actionButton() const { return _button; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t _icon;
    QColor _color;
    QString _text;
    SmallButton* _button = nullptr;
};

// One app of the now view: its colour square, name and minutes.
class TrackerAppChip : public QWidget
{
    Q_OBJECT

public:
    explicit TrackerAppChip(const TrackerNowApp& app, QWidget* parent = nullptr);
    const QString& text() const { return _text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
};

// A circle in a faint colour round its icon, the count beside it when more than one.
class TrackerWatchBadge : public QWidget
{
    Q_OBJECT

public:
    TrackerWatchBadge(char32_t icon, QColor color, int count, const QString& text, QWidget* parent = nullptr);
    int count() const { return _count; }
    const QString& text() const { return _text; }
    bool showsCount() const { return _count > 1; }

protected:
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;

private:
    char32_t _icon;
    QColor _color;
    int _count;
    QString _text;
};

// The row "tracker-watching" of up to three badges; none when nothing is watched.
QWidget* makeTrackerWatchSummary(const TrackerView& view);

// "Your coding agent: still running?" with "Yes" and "No".
class TrackerAgentQuestion : public QWidget
{
    Q_OBJECT

public:
    TrackerAgentQuestion(std::function<void(bool running)> onAnswer, bool busy, QWidget* parent = nullptr);
    SmallButton* yesButton() const { return _yes; }
    SmallButton* noButton() const { return _no; }

private:
    SmallButton* _yes = nullptr;
    SmallButton* _no = nullptr;
};

// What the now card and the needs-you list act through.
struct TrackerCardContext
{
    const TrackerView* view = nullptr;
    const QStringList* busy = nullptr;
    TrackerRunner run;
    TrackerActionsClient* actions = nullptr;
    const Clock* clock = nullptr;   // required by the now card's clock
    Scheduler* scheduler = nullptr; // required by the now card's clock

    bool isBusy(const QString& key) const { return busy && busy->contains(key); }
    // A small button under `key`: spinning and without a handler while the key is busy.
    SmallButton* button(const QString& key, const QString& label, char32_t icon, int tone,
                        std::function<QCoro::Task<void>()> action, bool keepsHandlerWhileBusy = false) const;
};

// What the tracker does now, with its answers.
QWidget* makeTrackerNowCard(const TrackerCardContext& context, std::function<void()> onChange,
                            std::function<void(const TrackerNeverTarget&, TrackerLevel)> onNever);

// Drafts and questions that need the user; none with nothing to answer.
QWidget* makeTrackerNeedsYou(const TrackerCardContext& context, std::function<void(QString taskId, bool keep)> onResolve,
                             std::function<void(const TrackerDraft&)> onChangeDraft);
// 0 with nothing to answer.
int trackerNeedsYouCount(const TrackerView& view);

// The running timers; none without one.
QWidget* makeTrackerTimers(const std::vector<TrackerTimerView>& timers, std::function<void(const QString& taskId)> onOpen);

} // namespace tolvik

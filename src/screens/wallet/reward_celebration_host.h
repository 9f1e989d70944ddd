#pragma once

#include "providers/wallet/reward_celebration_notifier.h"
#include "utils/time/clock.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tolvik {

class OverlayHost;
class RewardCelebrationCard;
class RewardCelebrationScrim;

// One card on its backdrop: closes by itself 5 s after it showed or last gained a reward, by
// "Got it", or by a tap anywhere on it. It never takes focus, so an open composer keeps its
// focus and text.
class RewardCelebrationPopup : public QWidget
{
    Q_OBJECT

public:
    static constexpr qint64 kCloseMs = 5000;
    static constexpr qint64 kFadeMs = 180;

    RewardCelebrationPopup(RewardCelebrationCardRef card, bool reduceMotion, Clock& clock, Scheduler& scheduler,
                           QWidget* parent = nullptr);
    ~RewardCelebrationPopup() override;

    // A card that gained a key restarts the countdown; one that only lost rewards keeps it.
    void setCard(RewardCelebrationCardRef card);
    const RewardCelebrationCardRef& card() const { return _cardValue; }
    RewardCelebrationCard* cardView() const { return _card; }
    RewardCelebrationScrim* scrim() const { return _scrim; }
    bool isClosed() const { return _closed; }
    // 0 to 1 of the 5 s.
    double countdown() const;

    static QString titleOf(const RewardCelebration& card);

Q_SIGNALS:
    void done();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void build();
    void restartCountdown();
    void tick();
    void finish();

    RewardCelebrationCardRef _cardValue;
    bool _reduceMotion;
    Clock& _clock;
    Scheduler& _scheduler;
    RewardCelebrationScrim* _scrim;
    RewardCelebrationCard* _card;
    TimerHandle _close;
    TimerHandle _ticks;
    qint64 _startedMicros = 0;
    qint64 _shownMicros = 0;
    bool _closed = false;
};

// Shows the cards the window's reward queue publishes, one at a time, in the window's overlay
// above banners and below full-window gates.
class RewardCelebrationHost : public QObject
{
    Q_OBJECT

public:
    using OverlayLookup = std::function<OverlayHost*()>;
    // `reduceMotion` asked as each card shows: the platform's request to disable animations.
    RewardCelebrationHost(RewardCelebrationNotifier& celebration, OverlayLookup overlays, Clock& clock,
                          Scheduler& scheduler, std::function<bool()> reduceMotion, QObject* parent = nullptr);
    ~RewardCelebrationHost() override;

    RewardCelebrationPopup* popup() const { return _popup; }
    int serial() const { return _serial; }

private:
    void show(const RewardCelebrationCardRef& card);
    void remove();

    QPointer<RewardCelebrationNotifier> _celebration;
    OverlayLookup _overlays;
    Clock& _clock;
    Scheduler& _scheduler;
    std::function<bool()> _reduceMotion;
    QPointer<RewardCelebrationPopup> _popup;
    int _serial = 0;
};

} // namespace tolvik

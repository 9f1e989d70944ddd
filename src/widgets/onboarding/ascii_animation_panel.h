#pragma once

#include "core/onboarding/onboarding_script.h"
#include "utils/time/clock.h"

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace tolvik {

class ReducedMotion;
class WhileShown;

// The picture half of the first-run page: text art on black that follows the
// script's phases (a starfield, Zimo forming, the egg, the hatchling, Wendo).
// Its frame, fade and glow timers run only while it is on show, and with
// reduced motion it holds still frames (a sequence's last, a loop's first).
class AsciiAnimationPanel final : public QWidget
{
    Q_OBJECT

public:
    static constexpr qint64 kFadeMs = 800;
    static constexpr qint64 kGlowHalfCycleMs = 2000;
    static constexpr qint64 kTickMs = 40;

    AsciiAnimationPanel(Scheduler& scheduler, Clock& clock, ReducedMotion& motion, QWidget* parent = nullptr);
    ~AsciiAnimationPanel() override;

    // A new phase replaces whatever ran before, at once.
    void showPhase(OnboardingPhase phase);
    // Redraws the named art when it shows; none reads "Wendo".
    void setCompanionName(const std::optional<QString>& name);
    // Back to nothing, as a panel newly placed (the page changed its layout).
    void reset();

    OnboardingPhase phase() const { return _phase; }
    const QString& art() const { return _art; }
    QColor artColor() const;
    // The glow's value now (0.3 to 1.0), and the value the art is drawn with.
    double glow() const;
    double artStrength() const;
    // The egg's opacity now (1 outside its fade-in).
    double fade() const;
    bool isFrameTimerRunning() const { return _frameTimer.isActive(); }
    bool isTicking() const { return _tick.isActive(); }

    // The art of a phase as it first shows and how it moves, for tests.
    struct Motion
    {
        QStringList frames; // the first is set at once
        qint64 periodMs = 0; // 0: still
        bool loops = false;
    };
    static Motion motionOf(OnboardingPhase phase, const std::optional<QString>& companionName);
    static QColor colorOf(OnboardingPhase phase);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void startMotion();
    void stopTimers();
    void resume();
    void advanceFrame();
    void onTick();
    bool glowing() const;
    bool reduced() const;
    void setArt(const QString& art);

    Scheduler& _scheduler;
    Clock& _clock;
    ReducedMotion& _reducedMotion;
    OnboardingPhase _phase = OnboardingPhase::empty;
    std::optional<QString> _companionName;
    QString _art;
    Motion _motion;
    int _frame = 0;
    qint64 _fadeStartMicros = 0;
    bool _fading = false;
    TimerHandle _frameTimer;
    TimerHandle _tick; // fade and glow redraws
    WhileShown* _whileShown = nullptr;
};

} // namespace tolvik

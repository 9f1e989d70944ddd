#pragma once

#include "utils/time/clock.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QColor>
#include <QObject>
#include <QWidget>

#include <array>

class QGraphicsOpacityEffect;

namespace tolvik {

// Whether the user asked for less motion. Read by the looping marks; a change
// stops or restarts them. The app follows the desktop's "enable-animations"
// setting through the portal; screenshots and tests set it themselves.
class ReducedMotion : public QObject
{
    Q_OBJECT

public:
    static ReducedMotion& instance();
    bool enabled() const { return _enabled; }
    void setEnabled(bool enabled);

Q_SIGNALS:
    void changed(bool enabled);

private:
    bool _enabled = false;
};

// A small loader glyph turning once a second, for compact buttons and rows.
class Spinner : public QWidget
{
    Q_OBJECT

public:
    explicit Spinner(double size = 16, QColor color = {}, QWidget* parent = nullptr);
    ~Spinner() override;

    double glyphSize() const { return _size; }
    // Invalid: the palette's window text.
    QColor color() const;
    bool isSpinning() const { return _turn.isRunning(); }
    double degrees() const { return _turn.degrees(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double _size;
    QColor _color;
    SpinnerRotation _turn;
};

// Fades its child from 1.0 to 0.5 and back, each way taking `periodMs`, while shown.
class Pulse : public QWidget
{
    Q_OBJECT

public:
    explicit Pulse(QWidget* child, int periodMs = 1000, QWidget* parent = nullptr);
    ~Pulse() override;

    QWidget* child() const { return _child; }
    int periodMs() const { return _periodMs; }
    double opacity() const { return _opacity; }
    bool isPulsing() const { return _pulse.isActive(); }
    // The opacity `elapsedMs` into a pulse of `periodMs` each way.
    static double opacityAt(qint64 elapsedMs, int periodMs);

private:
    void tick();

    QWidget* _child;
    QGraphicsOpacityEffect* _effect;
    int _periodMs;
    TimerHandle _pulse;
    qint64 _startMicros = 0;
    double _opacity = 1.0;
};

// The 8-point status dot; a pulsing dot fades in a one-second Pulse.
class PulseDot : public QWidget
{
public:
    explicit PulseDot(QColor color, bool pulsing = false, double size = 8, QWidget* parent = nullptr);

    bool isPulsingDot() const { return _pulse != nullptr; }
    Pulse* pulse() const { return _pulse; }
    QColor color() const { return _color; }

private:
    QColor _color;
    Pulse* _pulse = nullptr;
};

// Four bars bouncing out of step while audio records. Hidden from accessibility.
class RecordingWaves : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kCycleMs = 1100;
    static constexpr std::array<double, 4> kPhases{0.0, 0.73, 0.45, 0.14};

    explicit RecordingWaves(double size = 20, QWidget* parent = nullptr);
    ~RecordingWaves() override;

    double boxHeight() const { return _size; }
    double barWidth() const { return _size * 0.18; }
    double gap() const { return _size * 0.14; }
    double boxWidth() const { return 4 * barWidth() + 3 * gap(); }
    // The controller's value, 0..1.
    double progress() const { return _t; }
    bool isAnimating() const { return _wave.isActive(); }
    // Bar heights now: still at 70 % with reduced motion.
    std::array<double, 4> barHeights() const;
    // A bar's height at controller value t.
    static double barHeightAt(double size, double t, double phase);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void start();
    void stop();
    void tick();

    double _size;
    TimerHandle _wave;
    qint64 _startMicros = 0;
    double _t = 0;
};

} // namespace tolvik

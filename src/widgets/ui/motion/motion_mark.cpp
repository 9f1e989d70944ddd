#include "widgets/ui/motion/motion_mark.h"

#include "core/theme/motion_curves.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/motion/while_shown.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tolvik {
namespace {

constexpr int kMotionMarkFrameMs = 16;

qint64 motionMarkElapsedMs(qint64 startMicros)
{
    return (Clock::instance().monotonicMicros() - startMicros) / 1000;
}

// The dot itself, painted in its colour.
class PulseDotFill : public QWidget
{
public:
    PulseDotFill(QColor color, double size) : _color(color)
    {
        setFixedSize(qRound(size), qRound(size));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(_color);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor _color;
};

// Decoration only: assistive tools are told there is nothing to read.
class RecordingWavesAccessible : public QAccessibleWidget
{
public:
    explicit RecordingWavesAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Animation) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.invisible = true;
        s.focusable = false;
        return s;
    }
    QString text(QAccessible::Text) const override { return {}; }
};

QAccessibleInterface* recordingWavesAccessibleFactory(const QString&, QObject* object)
{
    if (auto* waves = qobject_cast<RecordingWaves*>(object))
        return new RecordingWavesAccessible(waves);
    return nullptr;
}

void recordingWavesInstallAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(recordingWavesAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

ReducedMotion& ReducedMotion::instance()
{
    static ReducedMotion motion;
    return motion;
}

void ReducedMotion::setEnabled(bool enabled)
{
    if (_enabled == enabled)
        return;
    _enabled = enabled;
    Q_EMIT changed(enabled);
}

// --- Spinner

Spinner::Spinner(double size, QColor color, QWidget* parent)
    : QWidget(parent), _size(size), _color(color), _turn(this)
{
    setObjectName(QStringLiteral("spinner"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

Spinner::~Spinner() = default;

QColor Spinner::color() const
{
    return _color.isValid() ? _color : palette().color(QPalette::WindowText);
}

QSize Spinner::sizeHint() const
{
    const int s = qCeil(_size);
    return {s, s};
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintAppGlyph(painter, rect(), glyphs::kLoader, _size, color(), _turn.degrees());
}

void Spinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _turn.start();
}

void Spinner::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    _turn.stop();
}

// --- Pulse

Pulse::Pulse(QWidget* child, int periodMs, QWidget* parent)
    : QWidget(parent), _child(child), _effect(new QGraphicsOpacityEffect(this)), _periodMs(std::max(1, periodMs))
{
    setObjectName(QStringLiteral("pulse"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (_child) {
        layout->addWidget(_child);
        _effect->setParent(_child);
        _child->setGraphicsEffect(_effect);
    }
    _effect->setOpacity(_opacity);
    new WhileShown(
        this,
        [this] {
            _startMicros = Clock::instance().monotonicMicros();
            _opacity = 1.0;
            _effect->setOpacity(_opacity);
            _pulse = Scheduler::instance().periodic(kMotionMarkFrameMs, [this] { tick(); });
        },
        [this] { _pulse.cancel(); });
}

Pulse::~Pulse()
{
    _pulse.cancel();
}

double Pulse::opacityAt(qint64 elapsedMs, int periodMs)
{
    const qint64 cycle = 2 * qint64(std::max(1, periodMs));
    const qint64 phase = ((elapsedMs % cycle) + cycle) % cycle;
    const double half = cycle / 2.0;
    const double t = phase <= half ? phase / half : (cycle - phase) / half;
    return 1.0 - 0.5 * easeInOutCurve().valueForProgress(t);
}

void Pulse::tick()
{
    _opacity = opacityAt(motionMarkElapsedMs(_startMicros), _periodMs);
    _effect->setOpacity(_opacity);
}

// --- PulseDot

PulseDot::PulseDot(QColor color, bool pulsing, double size, QWidget* parent) : QWidget(parent), _color(color)
{
    setObjectName(QStringLiteral("pulse-dot"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* dot = new PulseDotFill(color, size);
    if (pulsing) {
        _pulse = new Pulse(dot, 1000);
        layout->addWidget(_pulse);
    } else
        layout->addWidget(dot);
}

// --- RecordingWaves

RecordingWaves::RecordingWaves(double size, QWidget* parent) : QWidget(parent), _size(size)
{
    setObjectName(QStringLiteral("recording-waves"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    recordingWavesInstallAccessibility();
    connect(&ReducedMotion::instance(), &ReducedMotion::changed, this, [this](bool reduced) {
        if (reduced)
            stop();
        else if (isVisible() && !_wave.isActive())
            start();
        update();
    });
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
}

RecordingWaves::~RecordingWaves()
{
    _wave.cancel();
}

double RecordingWaves::barHeightAt(double size, double t, double phase)
{
    const double v = std::fmod(t + phase, 1.0);
    return size * (0.35 + 0.65 * (1.0 - std::abs(2.0 * v - 1.0)));
}

std::array<double, 4> RecordingWaves::barHeights() const
{
    std::array<double, 4> heights{};
    for (size_t i = 0; i < heights.size(); ++i)
        heights[i] = ReducedMotion::instance().enabled() ? _size * 0.7 : barHeightAt(_size, _t, kPhases[i]);
    return heights;
}

QSize RecordingWaves::sizeHint() const
{
    return {qCeil(boxWidth()), qCeil(_size)};
}

void RecordingWaves::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(currentTokens().colors.success);
    const auto heights = barHeights();
    // Centred vertically in the box; fully rounded ends.
    for (size_t i = 0; i < heights.size(); ++i) {
        const double x = double(i) * (barWidth() + gap());
        const QRectF bar(x, (_size - heights[i]) / 2.0, barWidth(), heights[i]);
        const double r = barWidth() / 2.0;
        painter.drawRoundedRect(bar, r, r);
    }
}

void RecordingWaves::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!ReducedMotion::instance().enabled() && !_wave.isActive())
        start();
}

void RecordingWaves::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    stop();
}

void RecordingWaves::start()
{
    // Carry on from where the controller stopped.
    _startMicros = Clock::instance().monotonicMicros() - qint64(_t * kCycleMs * 1000);
    _wave = Scheduler::instance().periodic(kMotionMarkFrameMs, [this] { tick(); });
}

void RecordingWaves::stop()
{
    _wave.cancel();
}

void RecordingWaves::tick()
{
    _t = double(motionMarkElapsedMs(_startMicros) % kCycleMs) / kCycleMs;
    update();
}

} // namespace tolvik

#include "moc_motion_mark.cpp"

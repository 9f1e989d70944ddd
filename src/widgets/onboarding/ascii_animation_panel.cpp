#include "widgets/onboarding/ascii_animation_panel.h"

#include "core/config/ascii_art.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/motion/motion_mark.h"
#include "widgets/ui/motion/while_shown.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

// The art's colours are the character's own, the same in light and dark.
constexpr QRgb kAsciiZimoBlue = 0xFF64B5F6;
constexpr QRgb kAsciiEggAmber = 0xFFFFD54F;
constexpr QRgb kAsciiShellOrange = 0xFFFF8A65;
constexpr QRgb kAsciiWendoGreen = 0xFF81C784;
constexpr double kAsciiStillStrength = 0.6;
constexpr int kAsciiMaxColumns = 31;
constexpr int kAsciiMaxRows = 12;

QStringList asciiFirst(const QStringList& frames, int count)
{
    return frames.mid(0, count);
}

} // namespace

AsciiAnimationPanel::AsciiAnimationPanel(Scheduler& scheduler, Clock& clock, ReducedMotion& motion, QWidget* parent)
    : QWidget(parent)
    , _scheduler(scheduler)
    , _clock(clock)
    , _reducedMotion(motion)
{
    setObjectName(QStringLiteral("asciiAnimationPanel"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    _whileShown = new WhileShown(this, [this] { resume(); }, [this] { stopTimers(); });
    connect(&_reducedMotion, &ReducedMotion::changed, this, [this] {
        stopTimers();
        if (reduced() && !_motion.loops && _motion.frames.size() > 1)
            setArt(_motion.frames.last());
        _fading = _fading && !reduced();
        if (_whileShown->isShown())
            resume();
        update();
    });
}

AsciiAnimationPanel::~AsciiAnimationPanel()
{
    stopTimers();
}

AsciiAnimationPanel::Motion AsciiAnimationPanel::motionOf(OnboardingPhase phase,
                                                          const std::optional<QString>& companionName)
{
    const QStringList& zimo = AsciiArt::zimo_formation();
    const QStringList& egg = AsciiArt::egg_sequence();
    const QStringList& hatch = AsciiArt::hatching_sequence();
    switch (phase) {
    case OnboardingPhase::empty: return {{QString()}, 0, false};
    case OnboardingPhase::stars: return {asciiFirst(zimo, 2), 1200, true};
    case OnboardingPhase::zimo_forming: return {zimo, 600, false};
    case OnboardingPhase::zimo_present: return {{zimo.last()}, 0, false};
    case OnboardingPhase::egg_appearing: return {{egg.first()}, 0, false};
    case OnboardingPhase::egg_pulsing: return {egg, 800, true};
    case OnboardingPhase::egg_cracking: return {asciiFirst(hatch, 3), 1000, false};
    case OnboardingPhase::hatching: return {hatch, 800, false};
    case OnboardingPhase::baby_wendo: return {{hatch.last()}, 0, false};
    case OnboardingPhase::named_wendo: return {{AsciiArt::namedWendo(companionName.value_or(QStringLiteral("Wendo")))}, 0, false};
    case OnboardingPhase::wendo_idle: return {AsciiArt::wendo_idle(), 1500, true};
    }
    return {{QString()}, 0, false};
}

QColor AsciiAnimationPanel::colorOf(OnboardingPhase phase)
{
    switch (phase) {
    case OnboardingPhase::empty:
    case OnboardingPhase::stars: return QColor(255, 255, 255, qRound(255 * 0.7));
    case OnboardingPhase::zimo_forming:
    case OnboardingPhase::zimo_present: return QColor::fromRgba(kAsciiZimoBlue);
    case OnboardingPhase::egg_appearing:
    case OnboardingPhase::egg_pulsing: return QColor::fromRgba(kAsciiEggAmber);
    case OnboardingPhase::egg_cracking:
    case OnboardingPhase::hatching: return QColor::fromRgba(kAsciiShellOrange);
    case OnboardingPhase::baby_wendo:
    case OnboardingPhase::named_wendo:
    case OnboardingPhase::wendo_idle: break;
    }
    return QColor::fromRgba(kAsciiWendoGreen);
}

QColor AsciiAnimationPanel::artColor() const
{
    return colorOf(_phase);
}

bool AsciiAnimationPanel::reduced() const
{
    return _reducedMotion.enabled();
}

bool AsciiAnimationPanel::glowing() const
{
    return _phase == OnboardingPhase::egg_pulsing || _phase == OnboardingPhase::egg_cracking
        || _phase == OnboardingPhase::hatching;
}

void AsciiAnimationPanel::showPhase(OnboardingPhase phase)
{
    stopTimers();
    _phase = phase;
    _motion = motionOf(phase, _companionName);
    _frame = 0;
    _fading = phase == OnboardingPhase::egg_appearing && !reduced();
    _fadeStartMicros = _clock.monotonicMicros();
    // Asked for less motion: a sequence shows where it ends, a loop stays on its first frame.
    if (reduced() && !_motion.loops && _motion.frames.size() > 1)
        _frame = static_cast<int>(_motion.frames.size()) - 1;
    setArt(_motion.frames.value(_frame));
    if (_whileShown->isShown())
        resume();
}

void AsciiAnimationPanel::setCompanionName(const std::optional<QString>& name)
{
    if (_companionName == name)
        return;
    _companionName = name;
    if (_phase == OnboardingPhase::named_wendo) {
        _motion = motionOf(_phase, _companionName);
        setArt(_motion.frames.first());
    }
}

void AsciiAnimationPanel::reset()
{
    showPhase(OnboardingPhase::empty);
}

void AsciiAnimationPanel::stopTimers()
{
    _frameTimer.cancel();
    _tick.cancel();
}

void AsciiAnimationPanel::resume()
{
    stopTimers();
    const bool sequence = _motion.periodMs > 0 && _motion.frames.size() > 1;
    const bool unfinished = _motion.loops || _frame < _motion.frames.size() - 1;
    if (sequence && unfinished && !reduced())
        _frameTimer = _scheduler.periodic(_motion.periodMs, [this] { advanceFrame(); });
    if ((_fading || glowing()) && !reduced())
        _tick = _scheduler.periodic(kTickMs, [this] { onTick(); });
}

void AsciiAnimationPanel::advanceFrame()
{
    const int count = static_cast<int>(_motion.frames.size());
    if (_motion.loops) {
        _frame = (_frame + 1) % count;
        setArt(_motion.frames.at(_frame));
        return;
    }
    ++_frame;
    if (_frame < count)
        setArt(_motion.frames.at(_frame));
    if (_frame >= count - 1) {
        // Played once: the last frame stays.
        _frame = count - 1;
        _frameTimer.cancel();
    }
}

void AsciiAnimationPanel::onTick()
{
    if (_fading && fade() >= 1.0)
        _fading = false;
    if (!_fading && !glowing())
        _tick.cancel();
    update();
}

double AsciiAnimationPanel::fade() const
{
    if (_phase != OnboardingPhase::egg_appearing || reduced())
        return 1.0;
    const double t = std::clamp(double(_clock.monotonicMicros() - _fadeStartMicros) / (kFadeMs * 1000.0), 0.0, 1.0);
    return QEasingCurve(QEasingCurve::InCubic).valueForProgress(t);
}

double AsciiAnimationPanel::glow() const
{
    // Forwards and back, each way a half cycle, eased in and out.
    const qint64 cycle = 2 * kGlowHalfCycleMs * 1000;
    const qint64 at = ((_clock.monotonicMicros() % cycle) + cycle) % cycle;
    double t = double(at) / (kGlowHalfCycleMs * 1000.0);
    if (t > 1.0)
        t = 2.0 - t;
    return 0.3 + 0.7 * QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(t);
}

double AsciiAnimationPanel::artStrength() const
{
    if (!glowing() || reduced())
        return kAsciiStillStrength;
    return glow();
}

void AsciiAnimationPanel::setArt(const QString& art)
{
    if (_art == art)
        return;
    _art = art;
    update();
}

void AsciiAnimationPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (_art.isEmpty())
        return;
    QStringList lines = _art.split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return;

    const AppTokens& tokens = currentTokens();
    QFont font;
    font.setFamilies({tokens.typography.monoFontFamily, QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    // As large as the frame allows in both directions, within reason.
    const double byWidth = width() * 0.9 / (kAsciiMaxColumns * 0.62 + 1.0);
    int pixels = std::clamp(int(byWidth), 8, 18);
    font.setPixelSize(pixels);
    while (pixels > 6 && QFontMetricsF(font).height() * 1.2 * std::max<qsizetype>(lines.size(), kAsciiMaxRows) > height() * 0.92) {
        --pixels;
        font.setPixelSize(pixels);
    }
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double lineHeight = metrics.height() * 1.2;
    double widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const QRectF box(QPointF((width() - widest) / 2.0, (height() - lineHeight * lines.size()) / 2.0),
                     QSizeF(widest, lineHeight * lines.size()));

    const QColor base = artColor();
    const double v = artStrength();
    QColor middle = base;
    middle.setAlphaF(std::clamp(base.alphaF() * v, 0.0, 1.0));
    QColor edge = base;
    edge.setAlphaF(std::clamp(base.alphaF() * 0.3 * v, 0.0, 1.0));
    QRadialGradient gradient(box.center(), 1.5 * std::min(box.width(), box.height()) / 2.0);
    gradient.setColorAt(0.0, middle);
    gradient.setColorAt(1.0, edge);
    painter.setPen(QPen(QBrush(gradient), 0));
    painter.setOpacity(fade());
    for (int i = 0; i < lines.size(); ++i) {
        const QRectF row(0, box.top() + i * lineHeight, width(), lineHeight);
        painter.drawText(row, Qt::AlignHCenter | Qt::AlignVCenter, lines.at(i));
    }
}

} // namespace tolvik

#include "moc_ascii_animation_panel.cpp"

#include "widgets/chat/composer/recording_bar.h"

#include "core/theme/theme_controller.h"
#include "models/voice/recording_elapsed.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/common/tabular_figures.h"
#include "widgets/ui/motion/while_shown.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tolvik {

namespace {

constexpr char32_t kRecordingBarDiscardGlyph = 0xE18D; // trash-2
constexpr char32_t kRecordingBarPauseGlyph = 0xE12E;   // pause
constexpr char32_t kRecordingBarPlayGlyph = 0xE13C;    // play
constexpr int kRecordingWaveBars = 60;

} // namespace

QList<double> recordingWaveBarLengths(double width, double height, double phase, double level)
{
    QList<double> lengths;
    const double slot = width / kRecordingWaveBars;
    if (!(slot > 0))
        return lengths;
    for (int i = 0; i < kRecordingWaveBars; ++i) {
        double v = 0.3 + 0.3 * level + std::sin(0.35 * i + phase) * 0.55 * (0.85 * level + 0.15);
        v = std::clamp(v, 0.08, 1.0);
        lengths.append(std::clamp(v * height, 2.0, std::max(2.0, height)));
    }
    return lengths;
}

RecordingPulsingDot::RecordingPulsingDot(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("recordingDot"));
    setFixedSize(8, 8);
    _pulse = new QSequentialAnimationGroup(this);
    for (const auto& [from, to] : {std::pair{1.0, 0.35}, std::pair{0.35, 1.0}}) {
        auto* half = new QVariantAnimation(_pulse);
        half->setStartValue(from);
        half->setEndValue(to);
        half->setDuration(800);
        connect(half, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            _opacity = value.toDouble();
            update();
        });
        _pulse->addAnimation(half);
    }
    _pulse->setLoopCount(-1);
    _loop = new WhileShown(this, _pulse, false);
}

bool RecordingPulsingDot::isPulsing() const
{
    return _loop->isRunning();
}

void RecordingPulsingDot::setActive(bool active)
{
    if (_active == active)
        return;
    _active = active;
    _loop->setWanted(active);
    if (!active) {
        _opacity = 1.0;
        update();
    }
}

void RecordingPulsingDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(_opacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(currentTokens().color(ColorRole::Error));
    painter.drawEllipse(rect());
}

RecordingWaveform::RecordingWaveform(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("recordingWaveform"));
    setFixedHeight(24);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _wave = new QVariantAnimation(this);
    _wave->setStartValue(0.0);
    _wave->setEndValue(1.0);
    _wave->setDuration(1500);
    _wave->setLoopCount(-1);
    connect(_wave, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double phase = value.toDouble() * 2 * std::numbers::pi;
        if (phase == _phase)
            return;
        _phase = phase;
        update();
    });
    // The composer keeps its recording bar, hidden, between recordings.
    _loop = new WhileShown(this, _wave);
}

bool RecordingWaveform::isWaving() const
{
    return _loop->isRunning();
}

void RecordingWaveform::setPaused(bool paused)
{
    if (_paused == paused)
        return;
    _paused = paused;
    _loop->setWanted(!paused);
    update();
}

void RecordingWaveform::setColor(const QColor& color)
{
    if (_color == color)
        return;
    _color = color;
    update();
}

void RecordingWaveform::addLevel(double level)
{
    // Folded in without a repaint of its own: the wave's next frame shows it.
    _level = 0.65 * _level + 0.35 * std::clamp(level, 0.0, 1.0);
}

void RecordingWaveform::paintEvent(QPaintEvent*)
{
    const double w = width();
    const double h = height();
    const QList<double> lengths = recordingWaveBarLengths(w, h, _phase, _paused ? 0.0 : _level);
    if (lengths.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(_color, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const double slot = w / double(lengths.size());
    const double centre = h / 2;
    for (qsizetype i = 0; i < lengths.size(); ++i) {
        const double x = double(i) * slot + slot / 2;
        painter.drawLine(QPointF(x, centre - lengths[i] / 2), QPointF(x, centre + lengths[i] / 2));
    }
}

RecordingBar::RecordingBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("recordingBar"));
    _discard = new ComposerKey(QStringLiteral("Discard recording"), kRecordingBarDiscardGlyph, ComposerKeyTone::ghost,
                               this);
    _discard->setObjectName(QStringLiteral("recordingDiscard"));
    _discard->setAction([this] { Q_EMIT discardRequested(); });
    _dot = new RecordingPulsingDot(this);
    _time = new TabularFigureLabel(this);
    _time->setObjectName(QStringLiteral("recordingTime"));
    _time->setFixedWidth(44);
    QFont font = currentTokens().bodyFont;
    font.setWeight(QFont::Medium);
    // Equal-width figures (TabularFigureLabel) keep the time from jittering as it counts.
    _time->setFont(font);
    QPalette palette = _time->palette();
    palette.setColor(QPalette::WindowText, currentTokens().ink(80));
    _time->setPalette(palette);
    _wave = new RecordingWaveform(this);
    _pause = new ComposerKey(QStringLiteral("Pause recording"), kRecordingBarPauseGlyph, ComposerKeyTone::ghost, this);
    _pause->setObjectName(QStringLiteral("recordingPause"));
    _pause->setAction([this] { Q_EMIT pauseResumeRequested(); });
    _send = new ChatSendButton(this);
    _send->setObjectName(QStringLiteral("recordingSend"));
    _send->setLabel(QStringLiteral("Send voice message"));
    _send->setAction([this] { Q_EMIT sendRequested(); });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(8);
    row->addWidget(_discard, 0, Qt::AlignVCenter);
    row->addWidget(_dot, 0, Qt::AlignVCenter);
    row->addWidget(_time, 0, Qt::AlignVCenter);
    row->addWidget(_wave, 1, Qt::AlignVCenter);
    row->addWidget(_pause, 0, Qt::AlignVCenter);
    row->addWidget(_send, 0, Qt::AlignVCenter);

    refresh();
}

void RecordingBar::setRecording(RecordingState state, int durationSeconds)
{
    _state = state;
    _durationSeconds = durationSeconds;
    refresh();
}

void RecordingBar::addLevel(double level)
{
    _wave->addLevel(level);
}

void RecordingBar::refresh()
{
    const bool paused = _state == RecordingState::paused;
    _time->setText(recordingElapsedText(_durationSeconds));
    _dot->setActive(_state == RecordingState::recording);
    _wave->setPaused(paused);
    _wave->setColor(currentTokens().ink(paused ? 25 : 60));
    _pause->setLabel(paused ? QStringLiteral("Resume recording") : QStringLiteral("Pause recording"));
    _pause->setIcon(paused ? kRecordingBarPlayGlyph : kRecordingBarPauseGlyph);
}

} // namespace tolvik

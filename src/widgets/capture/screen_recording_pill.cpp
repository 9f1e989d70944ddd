#include "widgets/capture/screen_recording_pill.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/tabular_figures.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace tolvik {

namespace {

constexpr qint64 kRecordingLimitMs = 30 * 60 * 1000;
constexpr char32_t kPillMic = 0xE118;     // mic
constexpr char32_t kPillMicOff = 0xE119;  // mic-off
constexpr char32_t kPillStop = 0xE083;    // circle-stop
constexpr char32_t kPillCancel = 0xE1B2;  // x

// The 10-point red dot of a running recording.
class RecordingDot final : public QWidget
{
public:
    explicit RecordingDot(QWidget* parent) : QWidget(parent) { setFixedSize(10, 10); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(currentTokens().color(ColorRole::Error));
        painter.drawEllipse(rect());
    }
};

AppIconButton* pillButton(char32_t icon, const QString& label, const char* key, QWidget* parent)
{
    auto* button = new AppIconButton(icon, label, parent);
    button->setObjectName(QString::fromLatin1(key));
    button->setAccessibleName(label);
    button->setBoxSize(32);
    button->setIconSize(20);
    return button;
}

} // namespace

QString formatRecordingElapsed(qint64 elapsedMs)
{
    const qint64 total = std::max<qint64>(0, elapsedMs) / 1000;
    const qint64 hours = total / 3600;
    const qint64 minutes = (total / 60) % 60;
    const qint64 seconds = total % 60;
    if (hours > 0)
        return QStringLiteral("%1:%2:%3").arg(hours).arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
}

std::optional<qint64> screenRecordingTimeLeft(qint64 elapsedMs)
{
    const qint64 left = kRecordingLimitMs - std::max<qint64>(0, elapsedMs);
    if (left > 60 * 1000)
        return std::nullopt;
    return std::max<qint64>(0, left);
}

ScreenRecordingPill::ScreenRecordingPill(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("screen-recording-pill"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 6, 8, 6);
    row->setSpacing(8);
    _spinner = new AppSpinner(AppSpinnerSize::sm, this);
    _spinner->setFixedSize(14, 14);
    row->addWidget(_spinner);
    _dot = new RecordingDot(this);
    row->addWidget(_dot);
    _status = new QLabel(this);
    _status->setTextFormat(Qt::PlainText);
    _status->setFont(AppleTypography::bodySmStyle().toFont());
    row->addWidget(_status);
    _time = new TabularFigureLabel(this);
    _time->setObjectName(QStringLiteral("screen-recording-time"));
    _time->setFont(AppleTypography::bodySmStyle().toFont());
    row->addWidget(_time);
    _mic = pillButton(kPillMic, QStringLiteral("Mute microphone"), "screen-recording-mic", this);
    _stop = pillButton(kPillStop, QStringLiteral("Stop recording"), "screen-recording-stop", this);
    _cancel = pillButton(kPillCancel, QStringLiteral("Cancel recording"), "screen-recording-cancel", this);
    row->addWidget(_mic);
    row->addWidget(_stop);
    row->addWidget(_cancel);
    connect(_mic, &AppInteraction::tapped, this, [this] {
        if (_view.micAvailable)
            Q_EMIT micToggleRequested();
    });
    connect(_stop, &AppInteraction::tapped, this, &ScreenRecordingPill::stopRequested);
    connect(_cancel, &AppInteraction::tapped, this, &ScreenRecordingPill::cancelRequested);
    render();
}

void ScreenRecordingPill::setView(const ScreenRecordingPillView& view)
{
    _view = view;
    render();
}

void ScreenRecordingPill::setActionRunning(AppIconButton* button, bool running)
{
    if (!button)
        return;
    button->setProperty("running", running);
    render();
}

void ScreenRecordingPill::render()
{
    using Phase = ScreenRecordingPillView::Phase;
    const AppTokens& tokens = currentTokens();
    const bool recording = _view.phase == Phase::recording;
    const bool busy = _view.phase == Phase::starting || _view.phase == Phase::stopping;
    setVisible(_view.phase != Phase::idle);
    _spinner->setVisible(busy);
    _dot->setVisible(recording);
    _status->setVisible(busy);
    _status->setText(_view.phase == Phase::starting ? QStringLiteral("Starting recording\u2026") : QStringLiteral("Saving\u2026"));
    _time->setVisible(recording);
    const std::optional<qint64> left = screenRecordingTimeLeft(_view.elapsedMs);
    _warning = recording && left.has_value();
    _time->setText(left ? formatRecordingElapsed(*left) + QStringLiteral(" left") : formatRecordingElapsed(_view.elapsedMs));
    QPalette timePalette = _time->palette();
    timePalette.setColor(QPalette::WindowText, tokens.color(_warning ? ColorRole::Error : ColorRole::TextPrimary));
    _time->setPalette(timePalette);
    QPalette statusPalette = _status->palette();
    statusPalette.setColor(QPalette::WindowText, tokens.color(ColorRole::TextPrimary));
    _status->setPalette(statusPalette);

    _mic->setVisible(recording);
    _stop->setVisible(recording);
    _cancel->setVisible(_view.phase == Phase::starting || recording);
    const QString micLabel = !_view.micAvailable ? QStringLiteral("No microphone")
                             : _view.micEnabled  ? QStringLiteral("Mute microphone")
                                                 : QStringLiteral("Unmute microphone");
    _mic->setTooltip(micLabel);
    _mic->setAccessibleName(micLabel);
    _mic->setIcon(_view.micEnabled ? kPillMic : kPillMicOff);
    const std::pair<AppIconButton*, ColorRole> colours[] = {
        {_mic, _view.micEnabled ? ColorRole::TextPrimary : ColorRole::Error},
        {_stop, ColorRole::Error},
        {_cancel, ColorRole::TextPrimary},
    };
    for (const auto& [button, role] : colours) {
        const bool running = button->property("running").toBool();
        const bool enabled = !running && (button != _mic || _view.micAvailable);
        button->setEnabled(enabled);
        // A control that takes no taps is drawn at 40%.
        QColor colour = tokens.color(role);
        colour.setAlphaF(colour.alphaF() * (enabled ? 1.0 : 0.4));
        button->setIdleColor(colour);
    }
    adjustSize();
}

void ScreenRecordingPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(2, 1, -2, -3);
    const double radius = box.height() / 2;
    // A soft shadow under the bar stands for its elevation.
    QColor shadow(0, 0, 0, 40);
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawRoundedRect(box.translated(0, 2), radius, radius);
    QColor surface = currentTokens().color(ColorRole::RaisedSurface);
    surface.setAlphaF(0.96);
    painter.setBrush(surface);
    painter.setPen(QPen(currentTokens().color(ColorRole::Border), 1));
    painter.drawRoundedRect(box, radius, radius);
}

} // namespace tolvik

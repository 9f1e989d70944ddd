#include "widgets/computers/recording_player.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/terminal.h"
#include "terminal_emulator/ui/terminal_view.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace tolvik {

namespace {

constexpr char32_t kRecordingPlayGlyph = 0xE13C;  // play
constexpr char32_t kRecordingPauseGlyph = 0xE12E; // pause

QLabel* recordingCaption(const QString& text, std::function<QColor()> color, QWidget* parent)
{
    auto* label = new ThemedLabel(text, [] { return AppleTypography::captionStyle().toFont(); }, std::move(color), parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The controls' box: a thin ink-10 line along its top.
class RecordingControls final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(0, 0, width(), 1), currentTokens().ink(10));
    }
};

class RecordingMarkBar final : public QWidget
{
public:
    RecordingMarkBar(RecordingMark mark, QWidget* parent) : QWidget(parent), _mark(std::move(mark))
    {
        setFixedSize(RecordingMarksStrip::kBarWidth, RecordingMarksStrip::kHeight);
        setToolTip(_mark.label);
        setAccessibleName(QStringLiteral("Go to ") + _mark.label);
        setCursor(Qt::PointingHandCursor);
    }
    const RecordingMark& mark() const { return _mark; }

    QColor color() const
    {
        const AppTokens& tokens = currentTokens();
        switch (_mark.kind) {
        case RecordingMark::Kind::failed:
            return tokens.colors.destructive;
        case RecordingMark::Kind::keyboard:
            return tokens.colors.mePrimary;
        case RecordingMark::Kind::command:
            break;
        }
        return tokens.ink(30);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), color());
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        if (auto* strip = qobject_cast<RecordingMarksStrip*>(parentWidget()))
            Q_EMIT strip->seekRequested(_mark.time);
    }

private:
    RecordingMark _mark;
};

} // namespace

QList<RecordingMark> recordingMarks(const Recording& recording, const PlaybackClock& clock,
                                    const QList<ExecutionEvent>& events)
{
    QList<RecordingMark> marks;
    for (const RecordedCommand& command : recordedCommands(recording.bytes)) {
        const bool failed = command.exitCode && *command.exitCode != 0;
        marks.append(RecordingMark{clock.timeOf(command.offset), command.command.value_or(QStringLiteral("Command")),
                                   failed ? RecordingMark::Kind::failed : RecordingMark::Kind::command});
    }
    for (const ExecutionEvent& event : events) {
        const bool granted = event.eventType == QLatin1String("control_granted");
        if ((!granted && event.eventType != QLatin1String("control_released")) || !event.createdAt)
            continue;
        const std::optional<qint64> time = clock.timeAtWall(event.createdAt->millis());
        if (!time)
            continue;
        marks.append(RecordingMark{*time, granted ? QStringLiteral("Keyboard taken") : QStringLiteral("Keyboard handed back"),
                                   RecordingMark::Kind::keyboard});
    }
    return marks;
}

RecordingSlider::RecordingSlider(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("recordingPlayer.slider"));
    setCursor(Qt::PointingHandCursor);
    setMinimumWidth(40);
    setAccessibleName(QStringLiteral("Position"));
}

void RecordingSlider::setRange(qint64 maximum)
{
    _maximum = std::max<qint64>(1, maximum);
    _value = std::clamp<qint64>(_value, 0, _maximum);
    update();
}

void RecordingSlider::setValue(qint64 value)
{
    value = std::clamp<qint64>(value, 0, _maximum);
    if (value == _value)
        return;
    _value = value;
    setAccessibleDescription(playbackLabel(_value));
    update();
}

QSize RecordingSlider::sizeHint() const
{
    return {160, 24};
}

void RecordingSlider::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = 6;
    const double track = std::max(0.0, width() - 2 * radius);
    const double y = height() / 2.0;
    const double x = radius + track * double(_value) / double(_maximum);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens.ink(10));
    painter.drawRoundedRect(QRectF(radius, y - 2, track, 4), 2, 2);
    painter.setBrush(tokens.colors.mePrimary);
    painter.drawRoundedRect(QRectF(radius, y - 2, x - radius, 4), 2, 2);
    painter.drawEllipse(QPointF(x, y), radius, radius);
}

void RecordingSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        moveTo(event->position().x());
}

void RecordingSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        moveTo(event->position().x());
}

void RecordingSlider::moveTo(double x)
{
    const double radius = 6;
    const double track = std::max(1.0, width() - 2 * radius);
    const double fraction = std::clamp((x - radius) / track, 0.0, 1.0);
    Q_EMIT moved(std::llround(fraction * double(_maximum)));
}

RecordingMarksStrip::RecordingMarksStrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("recordingPlayer.marks"));
    setFixedHeight(kHeight);
}

void RecordingMarksStrip::setMarks(QList<RecordingMark> marks, qint64 duration)
{
    qDeleteAll(_bars);
    _bars.clear();
    _marks = std::move(marks);
    _duration = duration;
    for (const RecordingMark& mark : _marks) {
        auto* bar = new RecordingMarkBar(mark, this);
        bar->show();
        _bars.append(bar);
    }
    place();
}

double RecordingMarksStrip::barLeft(qint64 time, qint64 duration, double width)
{
    if (duration <= 0)
        return 0;
    return double(time) * width / double(duration) - kBarWidth / 2.0;
}

void RecordingMarksStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void RecordingMarksStrip::place()
{
    for (qsizetype i = 0; i < _bars.size(); ++i)
        _bars[i]->move(int(std::lround(barLeft(_marks[i].time, _duration, width()))), 0);
}

RecordingPlayer::RecordingPlayer(QString executionId, TerminalPaneSource source, ExecutionSetupSource timeline,
                                 term::TerminalTheme theme, term::TerminalStyle style, Clock& clock,
                                 Scheduler& scheduler, QWidget* parent)
    : QWidget(parent)
    , _executionId(std::move(executionId))
    , _clock(clock)
    , _scheduler(scheduler)
    , _source(std::move(source))
    , _timeline(std::move(timeline))
    , _theme(std::move(theme))
    , _style(std::move(style))
{
    setObjectName(QStringLiteral("recordingPlayer"));
    term::TerminalOptions options;
    options.scheduler = &_scheduler;
    _terminal = std::make_unique<term::Terminal>(std::move(options));

    _stack = new QStackedLayout(this);
    _spinnerPage = new QWidget(this);
    auto* spinnerBox = new QVBoxLayout(_spinnerPage);
    auto* spinner = new AppSpinner(AppSpinnerSize::sm, _spinnerPage);
    spinner->setObjectName(QStringLiteral("recordingPlayer.spinner"));
    spinnerBox->addWidget(spinner, 0, Qt::AlignCenter);
    _stack->addWidget(_spinnerPage);

    auto* errorPage = new QWidget(this);
    auto* errorBox = new QVBoxLayout(errorPage);
    errorBox->setContentsMargins(12, 12, 12, 12);
    _errorLabel = recordingCaption(QString(), [] { return currentTokens().colors.destructive; }, errorPage);
    _errorLabel->setObjectName(QStringLiteral("recordingPlayer.error"));
    _errorLabel->setWordWrap(true);
    errorBox->addWidget(_errorLabel);
    errorBox->addStretch(1);
    _stack->addWidget(errorPage);

    _playerPage = new QWidget(this);
    auto* column = new QVBoxLayout(_playerPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    term::TerminalViewOptions viewOptions;
    viewOptions.theme = _theme;
    viewOptions.textStyle = _style;
    viewOptions.readOnly = true;
    _view = new term::TerminalView(*_terminal, viewOptions, _playerPage);
    _view->setObjectName(QStringLiteral("recordingPlayer.terminal"));
    column->addWidget(_view, 1);

    auto* controls = new RecordingControls(_playerPage);
    auto* controlsColumn = new QVBoxLayout(controls);
    controlsColumn->setContentsMargins(8, 4, 12, 4);
    controlsColumn->setSpacing(2);
    _strip = new RecordingMarksStrip(controls);
    controlsColumn->addWidget(_strip);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _play = new AppIconButton(kRecordingPlayGlyph, QStringLiteral("Play"), controls);
    _play->setObjectName(QStringLiteral("recordingPlayer.play"));
    row->addWidget(_play);
    _slider = new RecordingSlider(controls);
    row->addWidget(_slider, 1);
    _time = recordingCaption(QString(), [] { return currentTokens().ink(50); }, controls);
    _time->setObjectName(QStringLiteral("recordingPlayer.time"));
    row->addWidget(_time);
    row->addSpacing(8);
    _speedButton = new AppButton(QStringLiteral("1×"), controls);
    _speedButton->setObjectName(QStringLiteral("recordingPlayer.speed"));
    _speedButton->setVariant(AppButtonVariant::ghost);
    _speedButton->setSize(AppButtonSize::xs);
    row->addWidget(_speedButton);
    controlsColumn->addLayout(row);
    _untimed = recordingCaption(QString::fromUtf8(kUntimedNote), [] { return currentTokens().ink(50); }, controls);
    _untimed->setObjectName(QStringLiteral("recordingPlayer.untimed"));
    _untimed->setWordWrap(true);
    controlsColumn->addWidget(_untimed);
    _gaps = recordingCaption(QString::fromUtf8(kGapsNote), [] { return currentTokens().ink(50); }, controls);
    _gaps->setObjectName(QStringLiteral("recordingPlayer.gaps"));
    _gaps->setWordWrap(true);
    controlsColumn->addWidget(_gaps);
    column->addWidget(controls);
    _stack->addWidget(_playerPage);
    _stack->setCurrentWidget(_spinnerPage);

    connect(_play, &AppInteraction::tapped, this, &RecordingPlayer::toggle);
    connect(_speedButton, &AppInteraction::tapped, this, &RecordingPlayer::nextSpeed);
    connect(_slider, &RecordingSlider::moved, this, [this](qint64 value) { seek(value); });
    connect(_strip, &RecordingMarksStrip::seekRequested, this, [this](qint64 time) { seek(time); });

    spawn(open(), "loading a session's recording");
}

RecordingPlayer::~RecordingPlayer()
{
    _ticker.cancel();
    delete _view; // before the emulator it shows
    _view = nullptr;
}

QCoro::Task<void> RecordingPlayer::open()
{
    QPointer<RecordingPlayer> self(this);
    std::exception_ptr recordingFailure;
    std::exception_ptr eventsFailure;
    Recording recording;
    QList<ExecutionEvent> events;
    // Both start before either is awaited.
    std::optional<QCoro::Task<Recording>> loading;
    std::optional<QCoro::Task<QList<ExecutionEvent>>> reading;
    try {
        if (!_source.recording)
            throw std::runtime_error("no recording source");
        loading.emplace(_source.recording(_executionId));
    } catch (...) {
        recordingFailure = std::current_exception();
    }
    if (_timeline.events)
        reading.emplace(_timeline.events(_executionId, 0));
    if (loading) {
        try {
            recording = co_await std::move(*loading);
        } catch (...) {
            recordingFailure = std::current_exception();
        }
    }
    if (reading) {
        try {
            events = co_await std::move(*reading);
        } catch (...) {
            eventsFailure = std::current_exception();
        }
    }
    if (!self)
        co_return;
    if (recordingFailure) {
        const std::optional<TerminalPaneFailure> refusal = _source.refusal(recordingFailure);
        _error = refusal ? refusal->message : QString::fromUtf8(kLoadFailed);
        _expired = refusal && refusal->expired;
        showError();
        co_return;
    }
    if (eventsFailure) {
        _error = QString::fromUtf8(kLoadFailed);
        showError();
        co_return;
    }
    _playback.emplace(recording.timing, recording.bytes.size());
    _marks = recordingMarks(recording, *_playback, events);
    _recording = std::move(recording);
    showLoaded();
}

void RecordingPlayer::showError()
{
    _errorLabel->setText(*_error);
    // A recording gone for good is a quiet note, not an error.
    const bool expired = _expired;
    static_cast<ThemedLabel*>(_errorLabel)->setColorSource([expired] {
        return expired ? currentTokens().ink(50) : currentTokens().colors.destructive;
    });
    _stack->setCurrentIndex(1);
}

void RecordingPlayer::showLoaded()
{
    _strip->setMarks(_marks, _playback->duration());
    _slider->setRange(_playback->duration());
    _untimed->setVisible(!_playback->timed());
    _gaps->setVisible(_recording->gaps > 0);
    refreshControls();
    _stack->setCurrentWidget(_playerPage);
}

void RecordingPlayer::refreshControls()
{
    const bool isPlaying = playing();
    _play->setIcon(isPlaying ? kRecordingPauseGlyph : kRecordingPlayGlyph);
    _play->setTooltip(isPlaying ? QStringLiteral("Pause") : QStringLiteral("Play"));
    _play->setAccessibleName(isPlaying ? QStringLiteral("Pause") : QStringLiteral("Play"));
    _slider->setValue(_position);
    _time->setText(timeText());
    _speedButton->setLabel(QString::number(_speed) + QStringLiteral("×"));
}

QString RecordingPlayer::timeText() const
{
    return playbackLabel(_position) + QStringLiteral(" / ") + playbackLabel(_playback ? _playback->duration() : 0);
}

void RecordingPlayer::seek(qint64 ms)
{
    if (!_recording || !_playback)
        return;
    ms = std::clamp<qint64>(ms, 0, _playback->duration());
    const qint64 target = _playback->offsetAt(ms);
    if (target < _written) {
        _terminal->buffer().clear();
        _terminal->setCursor(0, 0);
        _written = 0;
    }
    // A slice never ends inside a character: its first bytes wait for the next slice, so a
    // timing point that split one shows it whole instead of as two replacement marks.
    qint64 end = target;
    const QByteArray& bytes = _recording->bytes;
    for (int back = 0; back < 3 && end > _written && end < bytes.size() && (uchar(bytes[end]) & 0xC0) == 0x80; ++back)
        --end;
    if (end < bytes.size() && end > _written && (uchar(bytes[end]) & 0xC0) != 0xC0 && end != target)
        end = target; // stray continuation bytes: not a character to keep whole
    if (_written < end) {
        _terminal->write(QString::fromUtf8(bytes.constData() + _written, end - _written));
        _written = end;
    }
    _position = ms;
    refreshControls();
}

void RecordingPlayer::toggle()
{
    if (!_playback)
        return;
    if (!playing()) {
        if (_position >= _playback->duration())
            seek(0);
        _tickerStartMicros = _clock.monotonicMicros();
        _lastElapsedMicros = 0;
        QPointer<RecordingPlayer> self(this);
        _ticker = _scheduler.periodic(kFrameMs, [self] {
            if (self)
                self->tick();
        });
    } else {
        _ticker.cancel();
    }
    refreshControls();
}

void RecordingPlayer::tick()
{
    if (!_playback)
        return;
    const qint64 elapsed = _clock.monotonicMicros() - _tickerStartMicros;
    // Whole milliseconds of the ticker's time, so no fraction is lost between frames.
    const qint64 step = (elapsed / 1000 - _lastElapsedMicros / 1000) * _speed;
    _lastElapsedMicros = elapsed;
    seek(_position + step);
    if (_position >= _playback->duration() && playing())
        toggle();
}

void RecordingPlayer::nextSpeed()
{
    switch (_speed) {
    case 1:
        _speed = 2;
        break;
    case 2:
        _speed = 4;
        break;
    case 4:
        _speed = 8;
        break;
    default:
        _speed = 1;
        break;
    }
    refreshControls();
}

void RecordingPlayer::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Nothing plays unseen.
    if (playing())
        toggle();
}

} // namespace tolvik

#pragma once

#include "core/computers/terminal_recording.h"
#include "models/computers/computer_commands.h"
#include "models/computers/terminal_pane_source.h"
#include "terminal_emulator/ui/palette.h"
#include "terminal_emulator/ui/terminal_style.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;

namespace tolvik {

namespace term {
class Terminal;
class TerminalView;
} // namespace term

class AppButton;
class AppIconButton;

// One place on the marks strip.
struct RecordingMark
{
    enum class Kind { command, failed, keyboard };
    qint64 time = 0; // playback ms
    QString label;
    Kind kind = Kind::command;
    bool operator==(const RecordingMark&) const = default;
};

// The marks of a loaded recording: its commands by output offset ("failed" with a non-zero exit
// code), then the keyboard hand-overs of its timeline placed by wall-clock time.
QList<RecordingMark> recordingMarks(const Recording& recording, const PlaybackClock& clock,
                                    const QList<ExecutionEvent>& events);

// The position slider: a track in ink 10 with its played part in the primary colour.
class RecordingSlider : public QWidget
{
    Q_OBJECT

public:
    explicit RecordingSlider(QWidget* parent = nullptr);
    void setRange(qint64 maximum);
    void setValue(qint64 value);
    qint64 value() const { return _value; }
    qint64 maximum() const { return _maximum; }

Q_SIGNALS:
    void moved(qint64 value);

protected:
    QSize sizeHint() const override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void moveTo(double x);

    qint64 _maximum = 1;
    qint64 _value = 0;
};

// A bar per mark; each seeks to its time when tapped.
class RecordingMarksStrip : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kHeight = 10;
    static constexpr int kBarWidth = 4;

    explicit RecordingMarksStrip(QWidget* parent = nullptr);
    void setMarks(QList<RecordingMark> marks, qint64 duration);
    // The bars in mark order.
    QList<QWidget*> bars() const { return _bars; }
    // The left edge of a bar at `time` on a strip `width` wide.
    static double barLeft(qint64 time, qint64 duration, double width);

Q_SIGNALS:
    void seekRequested(qint64 time);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QList<RecordingMark> _marks;
    QList<QWidget*> _bars;
    qint64 _duration = 0;
};

// Replays a finished session's recording into an emulator of its own, shown read-only: play and
// pause, the slider, the marks strip, the time and four speeds. Forward playback writes only the
// new bytes; a backward seek clears the screen and replays from the start. Loading begins when it
// is made; a 410 shows as a quiet note.
class RecordingPlayer : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kFrameMs = 16;
    static constexpr const char* kLoadFailed = "Couldn't load this session's recording.";
    static constexpr const char* kUntimedNote =
        "This session was recorded without timing, so it plays at the pace of its output.";
    static constexpr const char* kGapsNote = "Some of this session's output could not be kept.";

    // `clock` and `scheduler` run the frame ticker and the emulator; both outlive the player.
    RecordingPlayer(QString executionId, TerminalPaneSource source, ExecutionSetupSource timeline,
                    term::TerminalTheme theme, term::TerminalStyle style, Clock& clock, Scheduler& scheduler,
                    QWidget* parent = nullptr);
    ~RecordingPlayer() override;

    void seek(qint64 ms);
    void toggle();
    void nextSpeed();

    bool loaded() const { return _playback.has_value(); }
    qint64 position() const { return _position; }
    qint64 written() const { return _written; }
    int speed() const { return _speed; }
    bool playing() const { return _ticker.isActive(); }
    const std::optional<QString>& errorText() const { return _error; }
    bool expired() const { return _expired; }
    const QList<RecordingMark>& marks() const { return _marks; }
    const std::optional<PlaybackClock>& clock() const { return _playback; }
    term::Terminal& terminal() const { return *_terminal; }
    QString timeText() const;

    AppIconButton* playButton() const { return _play; }
    AppButton* speedButton() const { return _speedButton; }
    RecordingSlider* slider() const { return _slider; }
    RecordingMarksStrip* marksStrip() const { return _strip; }
    QLabel* errorLabel() const { return _errorLabel; }
    QLabel* untimedNote() const { return _untimed; }
    QLabel* gapsNote() const { return _gaps; }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    [[nodiscard]] QCoro::Task<void> open();
    void tick();
    void showLoaded();
    void showError();
    void refreshControls();

    QString _executionId;
    Clock& _clock;
    Scheduler& _scheduler;
    TerminalPaneSource _source;
    ExecutionSetupSource _timeline;
    term::TerminalTheme _theme;
    term::TerminalStyle _style;
    std::unique_ptr<term::Terminal> _terminal;
    std::optional<Recording> _recording;
    std::optional<PlaybackClock> _playback;
    QList<RecordingMark> _marks;
    std::optional<QString> _error;
    bool _expired = false;
    qint64 _position = 0;
    qint64 _written = 0;
    int _speed = 1;
    TimerHandle _ticker;
    qint64 _lastElapsedMicros = 0;
    qint64 _tickerStartMicros = 0;

    QStackedLayout* _stack = nullptr;
    QWidget* _spinnerPage = nullptr;
    QLabel* _errorLabel = nullptr;
    QWidget* _playerPage = nullptr;
    term::TerminalView* _view = nullptr;
    RecordingMarksStrip* _strip = nullptr;
    AppIconButton* _play = nullptr;
    RecordingSlider* _slider = nullptr;
    QLabel* _time = nullptr;
    AppButton* _speedButton = nullptr;
    QLabel* _untimed = nullptr;
    QLabel* _gaps = nullptr;
};

} // namespace tolvik

#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace tolvik {

class AppIconButton;
class AppSpinner;

// "m:ss" under an hour, "h:mm:ss" from one; a negative duration counts as zero.
QString formatRecordingElapsed(qint64 elapsedMs);
// The time left of 30 minutes once at most one minute is left (never below zero); none before.
std::optional<qint64> screenRecordingTimeLeft(qint64 elapsedMs);

// What the pill shows; the overlay fills it from the recording state.
struct ScreenRecordingPillView
{
    enum class Phase { idle, starting, recording, stopping };
    Phase phase = Phase::idle;
    bool micEnabled = true;
    bool micAvailable = true;
    qint64 elapsedMs = 0;

    bool operator==(const ScreenRecordingPillView&) const = default;
};

// The floating bar of a running recording: a spinner while it starts or saves, else the red
// dot, the time and the microphone, stop and cancel controls.
class ScreenRecordingPill : public QWidget
{
    Q_OBJECT

public:
    explicit ScreenRecordingPill(QWidget* parent = nullptr);

    void setView(const ScreenRecordingPillView& view);
    const ScreenRecordingPillView& view() const { return _view; }

    QLabel* timeLabel() const { return _time; }
    AppIconButton* micButton() const { return _mic; }
    AppIconButton* stopButton() const { return _stop; }
    AppIconButton* cancelButton() const { return _cancel; }
    // The time is drawn in the error colour (the last minute).
    bool timeIsWarning() const { return _warning; }
    // A control whose action is under way takes no taps until it ends.
    void setActionRunning(AppIconButton* button, bool running);

Q_SIGNALS:
    void micToggleRequested();
    void stopRequested();
    void cancelRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();

    ScreenRecordingPillView _view;
    bool _warning = false;
    AppSpinner* _spinner = nullptr;
    QWidget* _dot = nullptr;
    QLabel* _status = nullptr;
    QLabel* _time = nullptr;
    AppIconButton* _mic = nullptr;
    AppIconButton* _stop = nullptr;
    AppIconButton* _cancel = nullptr;
};

} // namespace tolvik

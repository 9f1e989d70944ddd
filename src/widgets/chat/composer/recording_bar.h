#pragma once

#include "models/voice/audio_recorder_backend.h"

#include <QColor>
#include <QList>
#include <QWidget>


class QLabel;
class QVariantAnimation;
class QSequentialAnimationGroup;

namespace tolvik {

class WhileShown;
class ChatSendButton;
class ComposerKey;

// The lengths of the 60 level bars drawn across `width` × `height` for a phase
// (radians) and a level (0..1); empty when the width leaves no room.
QList<double> recordingWaveBarLengths(double width, double height, double phase, double level);

// The red dot beside the time: its opacity swings while recording, stands at
// full while paused.
class RecordingPulsingDot final : public QWidget
{
    Q_OBJECT

public:
    explicit RecordingPulsingDot(QWidget* parent = nullptr);
    void setActive(bool active);
    bool isActive() const { return _active; }
    bool isPulsing() const;
    double opacity() const { return _opacity; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool _active = false;
    double _opacity = 1.0;
    QSequentialAnimationGroup* _pulse = nullptr;
    WhileShown* _loop = nullptr;
};

// The live waveform of the microphone level: levels are smoothed as they come,
// a 1500 ms wave runs while not paused.
class RecordingWaveform final : public QWidget
{
    Q_OBJECT

public:
    explicit RecordingWaveform(QWidget* parent = nullptr);
    void setPaused(bool paused);
    bool isPaused() const { return _paused; }
    bool isWaving() const;
    void setColor(const QColor& color);
    QColor color() const { return _color; }
    // One level reading (0..1).
    void addLevel(double level);
    double smoothedLevel() const { return _level; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation* _wave = nullptr;
    WhileShown* _loop = nullptr;
    double _phase = 0;
    double _level = 0;
    bool _paused = false;
    QColor _color;
};

// The row that replaces the composer's input row while a recording runs:
// discard, the pulsing dot, the time, the live waveform, pause or resume, send.
// It shows the recording it is given and tells its keys by signals.
class RecordingBar final : public QWidget
{
    Q_OBJECT

public:
    explicit RecordingBar(QWidget* parent = nullptr);

    // The recorder's state and the seconds recorded so far.
    void setRecording(RecordingState state, int durationSeconds);
    RecordingState recordingState() const { return _state; }
    // One microphone level reading (0..1) for the waveform.
    void addLevel(double level);

    ComposerKey* discardKey() const { return _discard; }
    ComposerKey* pauseKey() const { return _pause; }
    ChatSendButton* sendKey() const { return _send; }
    QLabel* timeLabel() const { return _time; }
    RecordingPulsingDot* dot() const { return _dot; }
    RecordingWaveform* waveform() const { return _wave; }

Q_SIGNALS:
    void discardRequested();
    void sendRequested();
    void pauseResumeRequested();

private:
    void refresh();

    RecordingState _state = RecordingState::idle;
    int _durationSeconds = 0;
    ComposerKey* _discard = nullptr;
    RecordingPulsingDot* _dot = nullptr;
    QLabel* _time = nullptr;
    RecordingWaveform* _wave = nullptr;
    ComposerKey* _pause = nullptr;
    ChatSendButton* _send = nullptr;
};

} // namespace tolvik

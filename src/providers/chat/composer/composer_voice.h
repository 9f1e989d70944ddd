#pragma once

#include "models/voice/audio_recorder_backend.h"
#include "models/voice/recording_elapsed.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class AudioRecordingService;
class ComposerSteps;
class DictationService;
class LiveDictation;
class LiveSpeechEngine;
class MessageInputState;
struct ControllerDictationTarget;
class Scheduler;
class StateContainer;

// "🎙️ Audio message": the text of a voice note.
QString voiceNoteContent();

// Voice notes and dictation of one composer: recording through the process's
// recorder, sending the note at once and uploading it in the background, and
// turning speech into the composer's text. A child of the composer's state;
// everything runs on the interface thread.
class ComposerVoice final : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kSnackMs = 4000;

    struct Deps
    {
        AudioRecordingService* recording = nullptr; // none: one without a microphone (every start fails)
        DictationService* dictation = nullptr; // none: the account's, else one of nobody
        // The window's account's service, looked up at each use.
        std::function<DictationService*()> accountDictation;
        // Whether the feature policy allows live dictation here; unset: not allowed.
        std::function<bool()> liveDictationAvailable;
        // Live dictation's timers (the window's); required.
        Scheduler* scheduler = nullptr;
        // The live recogniser; unset: the platform's.
        std::function<std::shared_ptr<LiveSpeechEngine>()> speechEngine;
        // The active workspace's team id, sent with corrections.
        std::function<std::optional<QString>()> workspaceId;
        std::function<void()> closeAttachmentPanel;
        // The field as live dictation's target; unset: the composer's text alone.
        std::function<bool()> fieldHasFocus;
        // A plain message at the foot of the window; unset: the composer's snack bar.
        std::function<void(QString text)> showMessage;
        // Closes the "Dictation corrected" notice; set by whoever shows it.
        std::function<void()> closeCorrectedNotice;
        // Screen recording for a room: the refusal's words when it was refused.
        // Unset: not offered.
        std::function<QCoro::Task<std::optional<QString>>(QString roomId)> startScreenRecording;
        std::function<bool()> screenRecordingOffered;
        // Takes the keyboard focus away from the field.
        std::function<void()> releaseFieldFocus;
    };

    // Made by MessageInputState::makeVoice, which lends it the state's steps.
    ComposerVoice(MessageInputState& state, ComposerSteps& steps, Deps deps);
    ~ComposerVoice() override;

    // Calls `shown` with the recorder's state and seconds now and at each change, and `level` with
    // each input level in 0..1, while `context` lives.
    void watchRecorder(QObject* context, std::function<void(RecordingState state, int seconds)> shown,
                       std::function<void(double level)> level) const;
    bool isRecordingAudio() const { return _isRecordingAudio; }
    bool startingRecording() const { return _startingRecording; }
    bool isTranscribing() const { return _isTranscribing; }
    bool recordingDictates() const { return _recordingDictates; }
    bool finishingDictation() const { return _finishingDictation; }
    // The recorder is recording or paused, whoever started it.
    bool showsRecordingBar() const;
    bool liveDictationAvailable() const;
    LiveDictation& liveDictation() const { return *_live; }

    // Voice notes are started with dictate false, recorded dictation with true.
    [[nodiscard]] QCoro::Task<void> startAudioRecording(bool dictate = true);
    void toggleAudioRecordingPause();
    // Sends the note (or transcribes it for dictation); never throws.
    [[nodiscard]] QCoro::Task<void> stopAndSendAudioRecording();
    void cancelAudioRecording();
    // Up to three attempts 400 and 800 ms apart, then the durable upload queue.
    // Runs to its end even when the composer goes; only an account change stops it.
    void uploadAudioInBackground(QString fileName, QString path, qint64 fileSize, QString pendingId);
    // Background uploads not yet ended.
    int uploadsRunning() const { return *_uploads; }

    // The dictation key: live where allowed and the recogniser starts, else recorded.
    [[nodiscard]] QCoro::Task<void> startDictation();
    // Transcribes a recording into the text (or the draft of the chat it began in).
    [[nodiscard]] QCoro::Task<void> dictateInto(QString path);
    [[nodiscard]] QCoro::Task<void> appendDictationToDraft(QString chatId, QString transcript);
    // A send pressed while a live session is open: sends once it has finished, if the chat is the same.
    [[nodiscard]] QCoro::Task<void> sendAfterLiveDictation();
    void showDictationCorrected(std::function<void()> undo);
    // Hands a screen recording for the open room to the recorder; nothing without a room.
    [[nodiscard]] QCoro::Task<void> startScreenRecording();
    bool screenRecordingOffered() const;

Q_SIGNALS:
    void changed();
    // "Dictation corrected" with "Undo" (the widget shows it until dismissed).
    void correctedNoticeRequested(std::function<void()> undo);

private:
    AudioRecordingService& recording() const;
    void setFlag(bool& flag, bool value);
    void closeRecordingBar();
    void showText(const QString& text);
    void onDictationWrote();
    void followRoomAndAccount();
    bool onScreen() const;
    DictationService& dictation() const;

    MessageInputState& _state;
    ComposerSteps& _steps;
    Deps _deps;
    mutable std::unique_ptr<DictationService> _ownDictation;
    std::unique_ptr<AudioRecordingService> _noMicrophone;
    LiveDictation* _live = nullptr;
    bool _isRecordingAudio = false;
    bool _startingRecording = false;
    bool _isTranscribing = false;
    bool _recordingDictates = true;
    bool _finishingDictation = false;
    std::optional<QString> _followedChat;
    std::optional<QString> _followedOwner;
    std::shared_ptr<int> _uploads = std::make_shared<int>(0);
};

// The window's collaborators: the live dictation policy, the active workspace
// and the window's screen recording.
ComposerVoice::Deps composerVoiceDepsFor(StateContainer& state);

} // namespace tolvik

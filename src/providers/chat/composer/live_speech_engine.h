#pragma once

#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

// One report of the recogniser: the words of a segment so far.
struct SpeechSegment
{
    QString segmentId;
    QString text;
    std::optional<double> confidence;
    std::optional<QStringList> alternatives;
};

// One open listening.
class LiveSpeech
{
public:
    virtual ~LiveSpeech() = default;
    // Ends listening; completes when the last result is in (bounded by the engine).
    [[nodiscard]] virtual QCoro::Task<void> stop() = 0;
    // Ends at once; nothing more is reported.
    virtual void abort() = 0;
};

// An on-device recogniser as dictation uses it. Callbacks arrive on the interface thread.
class LiveSpeechEngine
{
public:
    using ErrorCallback = std::function<void(QString message)>;
    using SegmentCallback = std::function<void(SpeechSegment segment)>;

    virtual ~LiveSpeechEngine() = default;
    // None when the recogniser cannot listen (no element, model or microphone).
    [[nodiscard]] virtual QCoro::Task<std::shared_ptr<LiveSpeech>> start(ErrorCallback onError, SegmentCallback onSegment) = 0;
};

// The platform's speech recogniser, one listening at a time.
class SpeechRecognizer
{
public:
    struct Result
    {
        QStringList readings; // best first
        bool isFinal = false;
        std::optional<double> confidence;
    };
    struct Handlers
    {
        std::function<void(QString code)> error;   // "error_audio_error", "error_no_match", ...
        std::function<void(QString status)> status; // "listening", "done"
    };

    virtual ~SpeechRecognizer() = default;
    // False when it cannot work here.
    [[nodiscard]] virtual QCoro::Task<bool> initialize() = 0;
    virtual void setHandlers(Handlers handlers) = 0;
    // Throws when listening does not start.
    virtual void listen(std::function<void(Result)> onResult) = 0;
    // Both may throw.
    virtual void stop() = 0;
    virtual void cancel() = 0;
};

// The user's words for a recogniser error code.
QString liveSpeechErrorMessage(const QString& code);

// Live speech over a SpeechRecognizer: each listening run is one segment; a recogniser that ends
// by itself after a pause listens again at once; stop waits at most 2 s.
class DeviceLiveSpeechEngine final : public LiveSpeechEngine
{
public:
    static constexpr qint64 kStopWaitMs = 2000;

    DeviceLiveSpeechEngine(std::shared_ptr<SpeechRecognizer> recognizer, Scheduler& scheduler);

    [[nodiscard]] QCoro::Task<std::shared_ptr<LiveSpeech>> start(ErrorCallback onError, SegmentCallback onSegment) override;

private:
    std::shared_ptr<SpeechRecognizer> _recognizer;
    Scheduler* _scheduler;
};

// This platform's engine: GStreamer's pocketsphinx over the default microphone, made on first use.
// Its start answers none where the element or the English model is missing.
std::shared_ptr<LiveSpeechEngine> liveSpeechEngine(Scheduler& scheduler);

} // namespace tolvik

#pragma once

#include "models/voice/speech_recognizer.h"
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

struct ProcessContext;

// The process's engine: over its recogniser (GStreamer's pocketsphinx over the default microphone
// in the product, made on first use); without one every start answers none.
std::shared_ptr<LiveSpeechEngine> liveSpeechEngine(Scheduler& scheduler, ProcessContext* process = nullptr);

} // namespace tolvik

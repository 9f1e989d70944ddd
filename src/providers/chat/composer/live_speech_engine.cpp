#include "providers/chat/composer/live_speech_engine.h"

#include "services/session/process_context.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/logging/logging.h"

#include <QHash>

#include <stdexcept>

namespace tolvik {

namespace {

const QString& liveSpeechStoppedText()
{
    static const QString text = QStringLiteral("Live dictation stopped.");
    return text;
}

void liveSpeechLog(const QString& text)
{
    logInfo("chat.dictation", text);
}

// One listening: generations tell the runs of one start apart, so a late result of an earlier
// run is harmless.
class DeviceLiveSpeech final : public LiveSpeech, public std::enable_shared_from_this<DeviceLiveSpeech>
{
public:
    DeviceLiveSpeech(std::shared_ptr<SpeechRecognizer> recognizer, Scheduler& scheduler,
                     LiveSpeechEngine::ErrorCallback onError, LiveSpeechEngine::SegmentCallback onSegment)
        : _recognizer(std::move(recognizer))
        , _scheduler(&scheduler)
        , _onError(std::move(onError))
        , _onSegment(std::move(onSegment))
    {
    }

    ~DeviceLiveSpeech() override { _stopTimer.cancel(); }

    bool open()
    {
        const quint64 generation = ++_generation;
        _listening = false;
        const std::weak_ptr<DeviceLiveSpeech> weak = weak_from_this();
        SpeechRecognizer::Handlers handlers;
        handlers.error = [weak](QString code) {
            if (auto self = weak.lock())
                self->onRecognizerError(code);
        };
        handlers.status = [weak](QString status) {
            if (auto self = weak.lock())
                self->onStatus(status);
        };
        _recognizer->setHandlers(std::move(handlers));
        try {
            _recognizer->listen([weak, generation](SpeechRecognizer::Result result) {
                if (auto self = weak.lock())
                    self->onResult(generation, result);
            });
        } catch (const std::exception& error) {
            liveSpeechLog(QStringLiteral("listening did not start: ") + QString::fromUtf8(error.what()));
            return false;
        }
        return true;
    }

    QCoro::Task<void> stop() override
    {
        if (_finished)
            co_return;
        _stopping = true;
        if (!_stopped)
            _stopped = Completer<void>();
        const Completer<void> stopped = *_stopped;
        const std::shared_ptr<DeviceLiveSpeech> keep = shared_from_this();
        try {
            _recognizer->stop();
        } catch (const std::exception& error) {
            liveSpeechLog(QStringLiteral("recogniser did not stop: ") + QString::fromUtf8(error.what()));
        }
        if (_finished)
            co_return;
        const std::weak_ptr<DeviceLiveSpeech> weak = keep;
        _stopTimer.cancel();
        _stopTimer = _scheduler->singleShot(DeviceLiveSpeechEngine::kStopWaitMs, [weak] {
            auto self = weak.lock();
            if (!self || self->_finished)
                return;
            self->cancelRecognizer();
            self->finish();
        });
        co_await stopped.task();
        keep->_stopTimer.cancel();
    }

    void abort() override
    {
        _stopping = true;
        finish();
        cancelRecognizer();
    }

private:
    void onResult(quint64 generation, const SpeechRecognizer::Result& result)
    {
        if (_finished || generation != _generation)
            return;
        SpeechSegment segment;
        segment.segmentId = QString::number(generation);
        segment.text = result.readings.value(0);
        QStringList others;
        for (qsizetype i = 1; i < result.readings.size(); ++i) {
            const QString reading = result.readings.at(i).trimmed();
            if (!reading.isEmpty())
                others.append(reading);
        }
        if (!others.isEmpty())
            segment.alternatives = others;
        if (result.isFinal && result.confidence && *result.confidence > 0)
            segment.confidence = result.confidence;
        const std::shared_ptr<DeviceLiveSpeech> keep = shared_from_this();
        if (_onSegment)
            _onSegment(segment);
        if (result.isFinal && _stopping)
            finish();
    }

    void onStatus(const QString& status)
    {
        if (_finished)
            return;
        if (status == QLatin1String("listening")) {
            _listening = true;
        } else if (status == QLatin1String("done")) {
            if (_stopping)
                finish();
            else if (_listening)
                restart(_generation);
        }
    }

    void onRecognizerError(const QString& code)
    {
        if (_finished)
            return;
        if (_stopping) {
            finish();
            return;
        }
        if (code == QLatin1String("error_no_match") || code == QLatin1String("error_speech_timeout")) {
            restart(_generation);
            return;
        }
        _stopping = true;
        finish();
        cancelRecognizer();
        if (_onError)
            _onError(liveSpeechErrorMessage(code));
    }

    void restart(quint64 generation)
    {
        if (_stopping || _finished || generation != _generation)
            return;
        if (open() || _finished)
            return;
        _stopping = true;
        finish();
        if (_onError)
            _onError(liveSpeechStoppedText());
    }

    void cancelRecognizer()
    {
        try {
            _recognizer->cancel();
        } catch (const std::exception& error) {
            liveSpeechLog(QStringLiteral("recogniser did not cancel: ") + QString::fromUtf8(error.what()));
        }
    }

    void finish()
    {
        _finished = true;
        _stopTimer.cancel();
        if (_stopped && !_stopped->isDone())
            _stopped->complete();
    }

    std::shared_ptr<SpeechRecognizer> _recognizer;
    Scheduler* _scheduler;
    LiveSpeechEngine::ErrorCallback _onError;
    LiveSpeechEngine::SegmentCallback _onSegment;
    quint64 _generation = 0;
    bool _listening = false;
    bool _stopping = false;
    bool _finished = false;
    std::optional<Completer<void>> _stopped;
    TimerHandle _stopTimer;
};

} // namespace

QString liveSpeechErrorMessage(const QString& code)
{
    static const QHash<QString, QString> messages = {
        {QStringLiteral("error_permission"), QStringLiteral("Microphone or speech recognition is not allowed for Tolvik.")},
        {QStringLiteral("error_speech_recognizer_request_not_authorized"),
         QStringLiteral("Microphone or speech recognition is not allowed for Tolvik.")},
        {QStringLiteral("error_speech_recognizer_disabled"), QStringLiteral("Speech recognition is turned off on this device.")},
        {QStringLiteral("error_audio_error"), QStringLiteral("No microphone was found.")},
        {QStringLiteral("error_network"), QStringLiteral("Live dictation needs a connection on this device.")},
        {QStringLiteral("error_network_timeout"), QStringLiteral("Live dictation needs a connection on this device.")},
        {QStringLiteral("error_server_disconnected"), QStringLiteral("Live dictation needs a connection on this device.")},
        {QStringLiteral("error_language_not_supported"),
         QStringLiteral("Live dictation does not support this language on this device.")},
        {QStringLiteral("error_language_unavailable"),
         QStringLiteral("Live dictation does not support this language on this device.")},
        {QStringLiteral("error_assets_not_installed"),
         QStringLiteral("Live dictation does not support this language on this device.")},
    };
    return messages.value(code, liveSpeechStoppedText());
}

DeviceLiveSpeechEngine::DeviceLiveSpeechEngine(std::shared_ptr<SpeechRecognizer> recognizer, Scheduler& scheduler)
    : _recognizer(std::move(recognizer)), _scheduler(&scheduler)
{
}

QCoro::Task<std::shared_ptr<LiveSpeech>> DeviceLiveSpeechEngine::start(ErrorCallback onError, SegmentCallback onSegment)
{
    const std::shared_ptr<SpeechRecognizer> recognizer = _recognizer;
    Scheduler* scheduler = _scheduler;
    if (!recognizer)
        co_return std::shared_ptr<LiveSpeech>();
    bool ready = false;
    try {
        ready = co_await recognizer->initialize();
    } catch (const std::exception& error) {
        liveSpeechLog(QStringLiteral("recogniser not ready: ") + QString::fromUtf8(error.what()));
    }
    if (!ready)
        co_return std::shared_ptr<LiveSpeech>();
    auto speech = std::make_shared<DeviceLiveSpeech>(recognizer, *scheduler, std::move(onError), std::move(onSegment));
    if (!speech->open())
        co_return std::shared_ptr<LiveSpeech>();
    co_return std::shared_ptr<LiveSpeech>(std::move(speech));
}

namespace {

// Where no recogniser can be built: every start answers none, so the recorded path runs.
class AbsentSpeechRecognizer final : public SpeechRecognizer
{
public:
    QCoro::Task<bool> initialize() override { co_return false; }
    void setHandlers(Handlers) override {}
    void listen(std::function<void(Result)>) override { throw std::runtime_error("no speech recogniser"); }
    void stop() override {}
    void cancel() override {}
};

} // namespace

std::shared_ptr<LiveSpeechEngine> liveSpeechEngine(Scheduler& scheduler, ProcessContext* process)
{
    std::shared_ptr<SpeechRecognizer> recognizer;
    if (process && process->makeSpeechRecognizer)
        recognizer = process->makeSpeechRecognizer(scheduler);
    if (!recognizer)
        recognizer = std::make_shared<AbsentSpeechRecognizer>();
    return std::make_shared<DeviceLiveSpeechEngine>(std::move(recognizer), scheduler);
}

} // namespace tolvik

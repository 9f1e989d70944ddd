#pragma once

#include "providers/chat/composer/live_speech_engine.h"

#include <QStringList>

#include <memory>
#include <stdexcept>

namespace tolvik::test {

// A platform recogniser the test speaks through: results, statuses and error codes arrive when
// the test says so, as the real one's do on the interface thread.
class FakeSpeechRecognizer final : public SpeechRecognizer
{
public:
    QCoro::Task<bool> initialize() override
    {
        ++initializes;
        co_return ready;
    }
    void setHandlers(Handlers handlers) override { _handlers = std::move(handlers); }
    void listen(std::function<void(Result)> onResult) override
    {
        ++listens;
        if (listenFails)
            throw std::runtime_error("no audio source");
        _onResult = std::move(onResult);
    }
    void stop() override
    {
        ++stops;
        if (answerStopWithFinal && _onResult) {
            const auto deliver = _onResult;
            deliver(Result{{lastHeard}, true, 0.9});
        }
    }
    void cancel() override { ++cancels; }

    // The best reading first, then the alternatives.
    void hear(QStringList readings, bool isFinal = false, std::optional<double> confidence = std::nullopt)
    {
        if (!readings.isEmpty())
            lastHeard = readings.first();
        if (const auto deliver = _onResult)
            deliver(Result{std::move(readings), isFinal, confidence});
    }
    void status(const QString& text)
    {
        if (const auto tell = _handlers.status)
            tell(text);
    }
    void error(const QString& code)
    {
        if (const auto tell = _handlers.error)
            tell(code);
    }

    bool ready = true;
    bool listenFails = false;
    // The real recogniser answers a stop with its final result.
    bool answerStopWithFinal = false;
    QString lastHeard;
    int initializes = 0;
    int listens = 0;
    int stops = 0;
    int cancels = 0;

private:
    Handlers _handlers;
    std::function<void(Result)> _onResult;
};

// An engine that hears one phrase as soon as it starts and stops at once.
class PhraseSpeechEngine final : public LiveSpeechEngine
{
public:
    explicit PhraseSpeechEngine(QString phrase) : _phrase(std::move(phrase)) {}

    QCoro::Task<std::shared_ptr<LiveSpeech>> start(ErrorCallback, SegmentCallback onSegment) override
    {
        onSegment(SpeechSegment{QStringLiteral("1"), _phrase, std::nullopt, std::nullopt});
        co_return std::make_shared<Speech>(this);
    }

    int stops = 0;

private:
    class Speech final : public LiveSpeech
    {
    public:
        explicit Speech(PhraseSpeechEngine* engine) : _engine(engine) {}
        QCoro::Task<void> stop() override
        {
            ++_engine->stops;
            co_return;
        }
        void abort() override { ++_engine->stops; }

    private:
        PhraseSpeechEngine* _engine;
    };

    QString _phrase;
};

} // namespace tolvik::test

#pragma once

#include "widgets/chat_media/audio_player.h"

#include <QList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace tolvik::test {

// What a fake player was asked, kept apart so a test reads it after the
// widget that owns the player is gone.
struct FakeAudioPlayerLog
{
    struct Play
    {
        QUrl source;
        std::optional<qint64> startMs;
    };
    QList<QUrl> loads;
    QList<Play> plays;
    QList<qint64> seeks;
    int pauses = 0;
    int contextCalls = 0;
    int made = 0; // players the factory made

    // The length every source has; none: unknown until it plays.
    std::optional<qint64> lengthBeforePlay = 60000;
    qint64 lengthWhenPlaying = 60000;
    // Sources that cannot be loaded or played (a corrupt file, no decoder).
    std::function<bool(const QUrl&)> fails = [](const QUrl&) { return false; };
    bool refuseContext = false;
};

// An audio player that decodes nothing: it records what it is asked and
// reports states as the platform player would.
class FakeAudioPlayer final : public AudioPlayer
{
public:
    explicit FakeAudioPlayer(std::shared_ptr<FakeAudioPlayerLog> log)
        : _log(std::move(log))
    {
    }

    static std::function<std::unique_ptr<AudioPlayer>()> factory(std::shared_ptr<FakeAudioPlayerLog> log)
    {
        return [log] {
            ++log->made;
            return std::make_unique<FakeAudioPlayer>(log);
        };
    }

    QCoro::Task<std::optional<qint64>> load(QUrl source) override
    {
        _log->loads.append(source);
        if (_log->fails(source))
            throw std::runtime_error("cannot load");
        _source = source;
        _length = _log->lengthBeforePlay;
        co_return _length;
    }

    QCoro::Task<void> play(QUrl source, std::optional<qint64> startMs) override
    {
        _log->plays.append({source, startMs});
        if (_log->fails(source))
            throw std::runtime_error("cannot decode");
        if (source != _source) {
            _source = source;
            _position = 0;
        }
        _length = _log->lengthWhenPlaying;
        reportDuration(*_length);
        if (startMs)
            _position = *startMs;
        reportPosition(_position);
        reportState(AudioPlayerState::playing);
        co_return;
    }

    void pause() override
    {
        ++_log->pauses;
        reportState(AudioPlayerState::paused);
    }

    void seek(qint64 ms) override
    {
        _log->seeks.append(ms);
        _position = ms;
        reportPosition(ms);
    }

    std::optional<qint64> duration() const override { return _length; }

    void useChatMessageContext() override
    {
        ++_log->contextCalls;
        if (_log->refuseContext)
            throw std::runtime_error("context refused");
    }

private:
    std::shared_ptr<FakeAudioPlayerLog> _log;
    QUrl _source;
    qint64 _position = 0;
    std::optional<qint64> _length;
};

} // namespace tolvik::test

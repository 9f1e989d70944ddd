#pragma once

#include <qcoro/qcorotask.h>

#include <QUrl>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

enum class AudioPlayerState { idle, playing, paused, completed };

// What a player reports while it works; each listener is optional.
struct AudioPlayerListeners
{
    std::function<void(AudioPlayerState)> state;
    std::function<void(qint64 ms)> position;
    std::function<void(qint64 ms)> duration;
};

// The platform's audio player of one voice message, small enough to fake.
class AudioPlayer
{
public:
    virtual ~AudioPlayer();

    void setListeners(AudioPlayerListeners listeners) { _listeners = std::move(listeners); }

    // Loads the source without playing it; the length in ms once known.
    // Throws when the source cannot be loaded.
    [[nodiscard]] virtual QCoro::Task<std::optional<qint64>> load(QUrl source) = 0;
    // Plays the source from `startMs`, or, for the source already loaded,
    // from where it stands. Throws when it cannot be played.
    [[nodiscard]] virtual QCoro::Task<void> play(QUrl source, std::optional<qint64> startMs) = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 ms) = 0;
    virtual std::optional<qint64> duration() const = 0;
    // Puts the output in the chat-message context (speech, media use). Throws
    // when the platform refuses.
    virtual void useChatMessageContext() = 0;

protected:
    void reportState(AudioPlayerState state) const;
    void reportPosition(qint64 ms) const;
    void reportDuration(qint64 ms) const;

private:
    AudioPlayerListeners _listeners;
};

// Qt Multimedia's player (through MediaPlayback); every load fails where the
// build or the machine plays no audio.
std::unique_ptr<AudioPlayer> makePlatformAudioPlayer();

} // namespace tolvik

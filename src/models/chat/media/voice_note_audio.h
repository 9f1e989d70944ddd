#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// The signed-in account's voice notes behind one door: the audio cache, signed addresses and
// the MP3 versions. A missing piece throws where it is needed, so the note says it cannot play.
class VoiceNoteAudio
{
public:
    virtual ~VoiceNoteAudio() = default;

    // The cached copy of `address` on disk, if any; none without a cache.
    virtual std::optional<QString> cachedFile(const QString& address) = 0;
    virtual bool hasCache() const = 0;
    // Fetches `fetchUrl` into the cache; throws when it fails.
    virtual QCoro::Task<void> download(QString fetchUrl) = 0;
    // The address `address` of message `messageId` is fetched from, if signed.
    virtual QCoro::Task<std::optional<QString>> signedAddress(QString messageId, QString address) = 0;
    // Whether a note of this name or address plays from its MP3 version.
    virtual bool needsMp3(const QString& fileName, const QString& url) const = 0;
    // The MP3 version of the message's note made earlier, if any.
    virtual std::optional<QString> mp3Copy(const QString& messageId) = 0;
    // The MP3 version of the message's note, made when needed.
    virtual QCoro::Task<QString> mp3Path(QString messageId) = 0;
};

// Who holds the device's audio: one sounding note at a time, and none while a call holds it.
class VoiceNoteFocus
{
public:
    virtual ~VoiceNoteFocus() = default;

    virtual bool callHoldsAudio() const = 0;
    // Raises the count of holders; false (and nothing raised) while a call holds the audio.
    virtual bool acquire() = 0;
    virtual void release() = 0;
    // `owner` starts sounding: the playback sounding before it is paused first.
    virtual void playbackStarted(const void* owner, std::function<void()> pause) = 0;
    // `owner` no longer sounds; a stop of another owner changes nothing.
    virtual void playbackStopped(const void* owner) = 0;
};

} // namespace tolvik

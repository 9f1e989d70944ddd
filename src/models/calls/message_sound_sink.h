#pragma once

#include <QString>

#include <memory>

namespace tolvik {

// One audio player of the call sounds. Each call may throw when the sound
// system refuses it.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;
    // An asset name ("call_ringtone.wav"); throws when it cannot be loaded.
    virtual void setSource(const QString& asset) = 0;
    virtual void setLooping(bool looping) = 0;
    virtual void setVolume(double volume) = 0; // 0..1
    virtual void play() = 0;
    virtual void stop() = 0;
};

// Where the app's sounds play: Qt Multimedia in the app, a recorder in tests.
class MessageSoundSink
{
public:
    virtual ~MessageSoundSink() = default;
    // Plays the message sound once at the volume (0..1) and lets it go after.
    virtual void playMessageSound(double volume) = 0;
    // A new player for the call sounds; none where nothing can play.
    virtual std::unique_ptr<SoundPlayer> createPlayer() { return nullptr; }
    // The asset loads and holds at least one byte.
    virtual bool assetUsable(const QString& asset)
    {
        static_cast<void>(asset);
        return false;
    }
};

} // namespace tolvik

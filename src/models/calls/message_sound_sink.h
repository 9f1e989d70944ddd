#pragma once

namespace tolvik {

// Where the in-app message sound plays: Qt Multimedia in the app, a recorder in tests.
class MessageSoundSink
{
public:
    virtual ~MessageSoundSink() = default;
    // Plays the message sound once at the volume (0..1) and lets it go after.
    virtual void playMessageSound(double volume) = 0;
};

} // namespace tolvik

#pragma once

#include "models/chat/media/voice_note_audio.h"

#include <functional>

namespace tolvik {

struct ChatAudioSessionOptions
{
    // Whether a call holds the audio; none: no call does until setCallHoldsAudio says how to tell.
    std::function<bool()> callHoldsAudio;
};

// The audio output as chat playback shares it: a count of the players that
// hold it for voice messages, never raised while a call holds the audio, and
// the one chat playback that may sound at a time.
class ChatAudioSession final : public VoiceNoteFocus
{
public:
    using Options = ChatAudioSessionOptions;

    ChatAudioSession();
    explicit ChatAudioSession(Options options);
    ChatAudioSession(const ChatAudioSession&) = delete;
    ChatAudioSession& operator=(const ChatAudioSession&) = delete;

    // Process-wide.
    static ChatAudioSession& instance();

    bool callHoldsAudio() const override;
    // How to tell that a call holds the audio (the app: the signed-in account's presence).
    void setCallHoldsAudio(std::function<bool()> callHoldsAudio);
    // Raises the count of holders; false (and nothing raised) while a call holds the audio.
    bool acquire() override;
    // Lowers the count of holders; never below zero.
    void release() override;
    int holderCount() const { return _holders; }

    // `owner` starts sounding: the playback sounding before it is paused first.
    void playbackStarted(const void* owner, std::function<void()> pause) override;
    // `owner` no longer sounds; a stop of another owner changes nothing.
    void playbackStopped(const void* owner) override;
    const void* currentPlayback() const { return _current; }

private:
    Options _options;
    int _holders = 0;
    const void* _current = nullptr;
    std::function<void()> _pauseCurrent;
};

} // namespace tolvik

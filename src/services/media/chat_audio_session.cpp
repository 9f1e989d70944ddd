#include "services/media/chat_audio_session.h"

namespace tolvik {

ChatAudioSession::ChatAudioSession()
    : ChatAudioSession(Options{})
{
}

ChatAudioSession::ChatAudioSession(Options options)
    : _options(std::move(options))
{
    if (!_options.callHoldsAudio)
        _options.callHoldsAudio = [] { return false; };
}

void ChatAudioSession::setCallHoldsAudio(std::function<bool()> callHoldsAudio)
{
    _options.callHoldsAudio = callHoldsAudio ? std::move(callHoldsAudio) : [] { return false; };
}

ChatAudioSession& ChatAudioSession::instance()
{
    static ChatAudioSession session;
    return session;
}

bool ChatAudioSession::callHoldsAudio() const
{
    return _options.callHoldsAudio();
}

bool ChatAudioSession::acquire()
{
    if (callHoldsAudio())
        return false;
    ++_holders;
    return true;
}

void ChatAudioSession::release()
{
    if (_holders > 0)
        --_holders;
}

void ChatAudioSession::playbackStarted(const void* owner, std::function<void()> pause)
{
    if (_current && _current != owner) {
        // The pause may report back through playbackStopped; take the slot first.
        std::function<void()> pauseBefore = std::move(_pauseCurrent);
        _current = owner;
        _pauseCurrent = std::move(pause);
        if (pauseBefore)
            pauseBefore();
        return;
    }
    _current = owner;
    _pauseCurrent = std::move(pause);
}

void ChatAudioSession::playbackStopped(const void* owner)
{
    if (_current != owner)
        return;
    _current = nullptr;
    _pauseCurrent = nullptr;
}

} // namespace tolvik

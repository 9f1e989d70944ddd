#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

enum class VoiceConnState { idle, connecting, listening, speaking, error };

// The voice client's own connection states; they map onto VoiceConnState by position.
enum class VoiceClientState { idle, connecting, connected, speaking, failed, closed };

// First idle, second connecting, third listening, fourth speaking, any later one error.
VoiceConnState voiceConnStateFor(VoiceClientState state);

// Control frames of a voice conversation; the third is a transcript.
enum class VoiceFrameType { session, audio, transcript, toolCall, toolResult };

struct VoiceControlFrame
{
    VoiceFrameType type = VoiceFrameType::session;
    QString role;   // "assistant" for the assistant's turns
    QString source; // "brain": the assistant's model wrote it
    QString text;
};

struct VoiceTurn
{
    QString role;
    QString text;

    bool operator==(const VoiceTurn&) const = default;
};

// A live voice conversation with the assistant as the window shows it.
struct VoiceLiveState
{
    VoiceConnState connState = VoiceConnState::idle;
    QList<VoiceTurn> turns;
    std::optional<QString> activeTool;
    bool userTranscribing = false;
    bool userHasSpoken = false;
    int elapsedSec = 0;

    struct Changes
    {
        std::optional<VoiceConnState> connState;
        std::optional<QList<VoiceTurn>> turns;
        std::optional<std::optional<QString>> activeTool;
        std::optional<bool> userHasSpoken;
        std::optional<int> elapsedSec;
    };
    VoiceLiveState copyWith(const Changes& changes) const;

    bool operator==(const VoiceLiveState&) const = default;
};

} // namespace tolvik

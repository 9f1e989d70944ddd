#pragma once

#include "models/chat/messages/chat_message.h"
#include "providers/chat/composer/message_input_state.h"
#include "screens/chat/room_media_auto_save.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace tolvik {

class ChatDetailScreen;
struct ChatDetailEnv;
class ComposerReplyBar;
class ComposerReplyTarget;
class StartThreadToggle;
class StateContainer;
struct MentionSeatingOutcome;

// What the room screen's composer works with beyond its text: what it answers and the cards above
// it for that, thread starts, the pre-send media preview, and the notices a send and the media
// auto-save leave. It lives as long as its screen, reads the screen's public face and works with
// its window's state and its outside reach (`env`, whose caption editor it fills in).
class RoomComposerArea : public QObject
{
public:
    RoomComposerArea(ChatDetailScreen& screen, StateContainer& state, ChatDetailEnv& env);

    // What the composer answers, and the cards above it for that (chat_detail_reply.cpp).
    ComposerReplyTarget* replyTarget() const { return _replyTarget; }
    ComposerReplyBar* replyBar() const { return _replyBar; }
    StartThreadToggle* startThreadToggle() const { return _threadToggle; }
    // Notices after a send and media auto-save (chat_detail_notices.cpp).
    static constexpr int kRoomNoticeMs = 4000;
    RoomMediaAutoSave* mediaAutoSave() const { return _mediaAutoSave.get(); }

    // The reply target, made once the screen stands, following the room's thread starts.
    void buildReplyTarget();
    // The pre-send media preview for the composer and the caption editor (chat_detail_media_preview.cpp).
    void installMediaPreview();
    // Reply target and thread starts (chat_detail_reply.cpp).
    MessageInputState::Callbacks composerCallbacks();
    void completeComposerDeps(MessageInputState::Deps& deps);
    void wireReplyTarget();
    void refreshReplyTarget();
    void openPendingThreadFrom(const ChatMessage& source, bool privateThread);
    void startRoomNotices();
    // The screen goes: the agents' decline notices stop.
    void stopRoomNotices();
    void showAgentDeclineNotice(const QString& text);
    void autoSaveReceivedMedia(const QList<ChatMessage>& transcript);
    void mediaAutoSaveRoomSwitched();

private:
    void onMentionSeatingOutcome(const MentionSeatingOutcome& outcome);
    void showFailureNotice(const QString& text);

    std::unique_ptr<RoomMediaAutoSave> _mediaAutoSave;
    ComposerReplyTarget* _replyTarget = nullptr;
    ComposerReplyBar* _replyBar = nullptr;
    StartThreadToggle* _threadToggle = nullptr;
    std::function<void()> _stopDeclineNotices;

    ChatDetailScreen& _screen;
    StateContainer& _state;
    ChatDetailEnv& _env;
};

} // namespace tolvik

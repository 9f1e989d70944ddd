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
class ComposerReplyBar;
class ComposerReplyTarget;
class StartThreadToggle;
struct MentionSeatingOutcome;

// What the room screen's composer works with beyond its text: what it answers and the cards above
// it for that, thread starts, the pre-send media preview, and the notices a send and the media
// auto-save leave. It lives as long as its screen.
class RoomComposerArea : public QObject
{
public:
    explicit RoomComposerArea(ChatDetailScreen& screen);

    // What the composer answers, and the cards above it for that (chat_detail_reply.cpp).
    ComposerReplyTarget* replyTarget() const { return _replyTarget; }
    ComposerReplyBar* replyBar() const { return _replyBar; }
    StartThreadToggle* startThreadToggle() const { return _threadToggle; }
    // Notices after a send and media auto-save (chat_detail_notices.cpp).
    static constexpr int kRoomNoticeMs = 4000;
    RoomMediaAutoSave* mediaAutoSave() const { return _mediaAutoSave.get(); }

private:
    friend class ChatDetailScreen;
    friend class RoomHeaderArea;
    friend class RoomMessageMenus;
    friend class RoomUnreadJumps;

    // The pre-send media preview for the composer and the caption editor (chat_detail_media_preview.cpp).
    void installMediaPreview();
    // Reply target and thread starts (chat_detail_reply.cpp).
    MessageInputState::Callbacks composerCallbacks();
    void completeComposerDeps(MessageInputState::Deps& deps);
    void wireReplyTarget();
    void refreshReplyTarget();
    void openPendingThreadFrom(const ChatMessage& source, bool privateThread);
    void startRoomNotices();
    void onMentionSeatingOutcome(const MentionSeatingOutcome& outcome);
    void showAgentDeclineNotice(const QString& text);
    void showFailureNotice(const QString& text);
    void autoSaveReceivedMedia(const QList<ChatMessage>& transcript);
    void mediaAutoSaveRoomSwitched();
    std::unique_ptr<RoomMediaAutoSave> _mediaAutoSave;
    ComposerReplyTarget* _replyTarget = nullptr;
    ComposerReplyBar* _replyBar = nullptr;
    StartThreadToggle* _threadToggle = nullptr;
    std::function<void()> _stopDeclineNotices;

    ChatDetailScreen& _screen;
};

} // namespace tolvik

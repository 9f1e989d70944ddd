#pragma once

#include "models/chat/messages/chat_message.h"
#include "providers/chat/sends/room_sends.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

class ComposerSteps;
class MessageInputState;
class ShareOnSendController;

// The composer's sends: into the room (text, files, private or to an embed
// room's side), a thread start with its first reply or its files, and the
// links to share with a send.
class ComposerSends final
{
public:
    ComposerSends(MessageInputState& state, ComposerSteps& steps);
    ComposerSends(const ComposerSends&) = delete;
    ComposerSends& operator=(const ComposerSends&) = delete;

    // Sends what the composer holds (Enter, the send key, submit).
    void sendFromComposer();
    void handleSubmitted(const QString& text, std::optional<QStringList> privateRecipients = std::nullopt);

    // What the audience view decided for the next send: the audience an embed
    // room's send carries, and the recipients of a private one.
    // The typing signal's audience ("internal", or none while External is effective).
    void setAudienceRouting(std::optional<QString> embedAudience, std::optional<QStringList> privateRecipients,
                            std::optional<QString> typingAudience = std::nullopt);
    const std::optional<QStringList>& privateRecipients() const { return _privateRecipients; }
    const std::optional<QString>& embedSendAudience() const { return _embedSendAudience; }
    const std::optional<QString>& typingAudience() const { return _typingAudience; }

    // Sending starts a thread from this message while no e-mail audience is active.
    void setThreadSource(std::optional<ChatMessage> source, bool privateThread = false);
    const std::optional<ChatMessage>& threadSource() const { return _threadSource; }
    bool privateThread() const { return _privateThread; }
    // A send that leaves the room (a thread start with files, an e-mail) is running;
    // no second one starts meanwhile.
    bool sendingExternal() const { return _sendingExternal; }
    void setSendingExternal(bool busy);
    // The same without telling: the caller tells `changed` once its other changes are in.
    void holdSendingExternal(bool busy) { _sendingExternal = busy; }
    // Creates the thread at once and sends the staged files into it from a
    // snapshot; they leave the composer once the thread exists. Never throws.
    [[nodiscard]] QCoro::Task<void> startThreadWithFiles(ChatMessage source, QString text);
    struct ThreadFilesSnapshot;

    // The draft's links some people here can't open; made on first use, none without a check.
    ShareOnSendController* shareOnSend();
    // The links to share with a send into the room; none for e-mail or private sends.
    std::optional<QList<UnreadableShareRequest>> shareOnSendFor(const QString& text,
                                                                const std::optional<QStringList>& privateTo) const;

    // The steps the state takes.
    // The draft's text or room changed: the link check follows it.
    void syncLinkCheck();
    // The composer ended: the link check stops.
    void endLinkCheck();

private:
    void sendAttachments(const QString& trimmed, const std::optional<QStringList>& privateTo);
    void sendText(const QString& trimmed, const std::optional<QStringList>& privateTo);
    void sendStartingThread(const ChatMessage& source, const QString& trimmed);
    void moveOutThreadFiles(const ThreadFilesSnapshot& snapshot);

    MessageInputState& _s;
    ComposerSteps& _steps;
    std::optional<QString> _embedSendAudience;
    std::optional<QStringList> _privateRecipients;
    std::optional<QString> _typingAudience;
    std::optional<ChatMessage> _threadSource;
    bool _privateThread = false;
    bool _sendingExternal = false;
    ShareOnSendController* _shareOnSend = nullptr;
};

} // namespace tolvik

#pragma once

#include "models/chat/composer/message_attachments.h"
#include "providers/auth/auth_notifier.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"
#include "services/chat/send_permit.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace tolvik {

class ChatService;
class OutboxRegistry;
class StateContainer;
struct ChatMessage;
struct ChatRoom;

// A failure of asking the assistant whose message is a finished sentence for the user.
class AskWendoFailure : public std::runtime_error
{
public:
    explicit AskWendoFailure(QString message);
    const QString& message() const { return _message; }

    static QString unreachable();     // "Could not reach Wendo. Check your connection."
    static QString switchedAccounts(); // "You've switched accounts."

private:
    QString _message;
};

// What a private thread with the assistant is about.
struct WendoSubject
{
    QString taskId; // for a goal, the goal's task
    // The thread's name when the server gives it none.
    std::optional<QString> title;
};

// One message to the assistant as the send call takes it.
struct AskWendoSend
{
    QString roomId;
    QString content;
    QString senderId;
    QString senderName;
    std::optional<QString> senderAvatar;
    QList<MessageMention> mentions;
    std::optional<Json> turnContext;
    QString id;
    SendPermit permit;
};

// The backend-facing steps of asking, gathered so a scope can replace them.
struct AskWendoCalls
{
    std::function<QCoro::Task<std::optional<QString>>()> resolveAssistantId;
    // The task's room id (made when the task has none yet).
    std::function<QCoro::Task<QString>(QString taskId)> materializeTaskRoom;
    std::function<QCoro::Task<std::optional<ChatRoom>>(QString roomId)> hydrateRoom;
    std::function<QCoro::Task<ChatRoom>(QString taskId, QStringList seatActorIds)> createPrivateThread;
    std::function<QCoro::Task<ChatMessage>(AskWendoSend message)> send;
    // The account's send queues a prompt without turn context goes through; none: signed out.
    OutboxRegistry* outbox = nullptr;

    bool operator==(const AskWendoCalls&) const { return true; }
};
extern const Provider<ValueNotifier<AskWendoCalls>> askWendoCallsProvider;
// The calls over the window's own assistant, its room list, `chat` and `outbox` (the account's;
// none: signed out, so every call through them fails); the provider's value.
AskWendoCalls askWendoCallsOver(StateContainer& state, ChatService* chat, OutboxRegistry* outbox);

// The agent token of the assistant labelled with the name others see
// ("<owner>'s Wendo"), one space, then the prompt trimmed.
QString wendoPromptContent(const QString& assistantActorId, const QString& agentType,
                           const std::optional<QString>& userDisplayName, const QString& prompt);

// Sends `prompt` to the assistant in `room` under the signed-in user; the
// stored message joins the room's cached list. Without a turn context it goes
// through the outbox's direct send, which keeps it for its author when the
// account changes. A failed send leaves the prompt in the room's draft.
// Throws AskWendoFailure.
[[nodiscard]] QCoro::Task<void> sendPromptToWendo(StateContainer& state, ChatRoom room, QString prompt,
                                                  AccountCheck sameAccount,
                                                  std::optional<Json> turnContext = std::nullopt);

// Creates a private thread under the subject's task with the assistant as its
// only seat and puts it into the room list. Throws AskWendoFailure.
[[nodiscard]] QCoro::Task<ChatRoom> openWendoThread(StateContainer& state, WendoSubject subject);

// Prepares a private thread with the assistant under the task's room that
// exists only here until its first message, with `prompt` waiting in its
// composer. Sends nothing. Throws AskWendoFailure.
[[nodiscard]] QCoro::Task<ChatRoom> stageWendoDraft(StateContainer& state, QString taskId, QString prompt);

} // namespace tolvik

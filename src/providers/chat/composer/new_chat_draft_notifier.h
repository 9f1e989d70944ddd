#pragma once

#include "models/chat/messages/chat_enums.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/composer/draft_room.h"
#include "models/user/user.h"
#include "providers/state/provider.h"
#include "providers/state/state_notifier.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class ChatNotifier;
class ChatSteps;

struct NewChatDraftState
{
    std::optional<NewChatDraft> draft;
    bool isShown = false; // the draft occupies the detail pane

    bool operator==(const NewChatDraftState& other) const;
};

// The signed-in user's new chat before its first message: kept in the
// preferences under "new_chat_draft:<uid>" across restarts, looked up against
// the server for an existing conversation with the same people, and turned
// into a room when the first message is sent. A change of account empties it
// and restores that account's own draft; a draft is only ever stored under
// the account it was begun by. Made by ChatNotifier::newChatDraft().
class NewChatDraftNotifier final : public StateNotifier<NewChatDraftState>
{
public:
    static QString storageKey(const QString& userId) { return QStringLiteral("new_chat_draft:") + userId; }

    NewChatDraftNotifier(ChatNotifier& holder, ChatSteps& steps);
    ~NewChatDraftNotifier() override;

    // The existing conversation with these people, without creating one.
    using ConversationLookup = std::function<QCoro::Task<std::optional<QString>>(
        QStringList otherActorIds, QStringList guestAddresses, std::optional<QString> teamId)>;
    // None: ChatService::findConversation.
    ConversationLookup conversationLookup;

    // The active workspace's draft, started when there is none (another workspace's is discarded).
    NewChatDraft begin();
    NewChatDraftState show();
    void add(const User& recipient);
    void remove(const QString& recipientId);
    void setName(const QString& name);
    void setVisibility(RoomVisibility visibility);
    void discard(const QString& draftId);
    // The room that receives the first message; the draft stays until the caller discards it.
    [[nodiscard]] QCoro::Task<ChatRoom> openRoom(QString draftId, std::optional<QString> subject = std::nullopt);

    // What the draft room shows; empty or none unless the draft has the id and someone is signed in.
    QList<ChatParticipant> roster(const QString& draftId) const;
    std::optional<ChatRoom> standIn(const QString& draftId) const;
    // The actor id of the user's own assistant.
    std::optional<QString> ownAgentId() const;

private:
    void follow(const std::optional<QString>& userId);
    void restore(const QString& userId);
    void set(std::optional<NewChatDraft> draft);
    void persist();
    void lookUp();

    ChatNotifier* _holder;
    ChatSteps* _steps;
    std::optional<QString> _ownerId;
    int _lookUpGeneration = 0;
    QMetaObject::Connection _authSub;
    QMetaObject::Connection _selectionSub;
};

// The draft room's roster and placeholder room by draft id, following the draft.
extern const FamilyProvider<ValueNotifier<QList<ChatParticipant>>, QString> draftRoomRosterProvider;
extern const FamilyProvider<ValueNotifier<std::optional<ChatRoom>>, QString> draftRoomStandInProvider;

} // namespace tolvik

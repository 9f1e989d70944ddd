#pragma once

#include "models/chat/messages/chat_enums.h"
#include "models/chat/rooms/chat_participant.h"
#include "models/user/user.h"
#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace tolvik {

struct ChatRoom;

enum class DraftRoomKind { assistant, agent, direct, set, named };

// A stored draft held a value of the wrong type.
class DraftFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A recipient standing for an e-mail address: id "address:<address>".
User addressRecipient(const QString& address);
bool isAddressRecipient(const User& recipient);
// An address's name unless it is only the pretty form of the address; else the e-mail.
QString recipientName(const User& recipient);
// Agents that are not purpose-built are present by rule; the recipient line leaves them out.
bool isPresentByRule(const User& recipient);

// A new chat before its first message: the room is created only on sending.
struct NewChatDraft
{
    QString id; // "pending-room:<creation time in microseconds>"
    std::optional<QString> teamId;
    QList<User> to;
    QString name;
    RoomVisibility visibility = RoomVisibility::workspace;
    std::optional<QString> existingRoomId;

    static NewChatDraft start(const std::optional<QString>& teamId, std::optional<Instant> now = std::nullopt);

    // Id and team id never change; clearExisting drops the existing room id.
    NewChatDraft copyWith(std::optional<QList<User>> newTo = std::nullopt, std::optional<QString> newName = std::nullopt,
                          std::optional<RoomVisibility> newVisibility = std::nullopt,
                          std::optional<QString> newExistingRoomId = std::nullopt, bool clearExisting = false) const;

    qsizetype size() const { return to.size(); }
    bool isMail() const;
    bool isNamed() const;
    QStringList addresses() const;
    QList<User> people() const;
    QStringList names() const;
    QString title() const;
    DraftRoomKind kind(const std::optional<QString>& ownAgentId) const;

    // The stored form (the existing room id is not kept).
    Json toJson() const;
    // None unless an object whose "id" begins "pending-room:"; throws
    // DraftFormatError (or UserFormatError) for values of the wrong type.
    static std::optional<NewChatDraft> fromJson(const Json& json);
};

struct DraftStatus
{
    std::optional<QString> hint;
    QString status;
};

// The placeholder room's members: the viewer, then each recipient.
QList<ChatParticipant> draftRoomRoster(const NewChatDraft& draft, const QString& viewerActorId, const QString& viewerName);
// The room shown until the real one exists.
ChatRoom draftRoomStandIn(const NewChatDraft& draft, const QString& viewerActorId,
                          const std::optional<QString>& ownAgentId, std::optional<Instant> now = std::nullopt);
DraftStatus draftStatus(const NewChatDraft& draft, DraftRoomKind kind);
std::optional<QString> draftIntro(const NewChatDraft& draft, DraftRoomKind kind);

} // namespace tolvik

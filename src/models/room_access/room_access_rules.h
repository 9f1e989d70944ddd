#pragma once

#include "models/chat/rooms/chat_participant.h"
#include "models/mail/room_audience.h"
#include "models/sharing/access_level.h"
#include "models/sharing/share_sources.h"
#include "models/teams/team_member.h"
#include "models/user/user.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvik {

struct ChatRoom;

// Room member levels travel as "view", "participate" and "manage"; any other
// text (or none) reads as a member.
AccessLevel roomAccessLevelFromWire(const std::optional<QString>& wire);
// Viewer and commenter both write "view".
QString roomAccessWire(AccessLevel level);
// "Can read", "Member" or "Admin".
QString roomAccessLevelLabel(const QString& wire);

// The fixed level choices of room seats and candidates.
QList<AccessLevelOption> roomManagingLevels();
QList<AccessLevelOption> roomNonManagingLevels();
QList<AccessLevelOption> roomGuestLevels();
QList<AccessLevelOption> roomAgentLevels();
QList<AccessLevelOption> roomGuestOnlyLevels();
// Choices below `floor` disabled with `reason` as their description.
QList<AccessLevelOption> roomKeepAtLeast(const QList<AccessLevelOption>& options, AccessLevel floor,
                                         const QString& reason);

// One level choice of a participant's level control.
struct RoomLevelOption
{
    QString value;
    QString label;
    QString description;
    bool enabled = true;

    bool operator==(const RoomLevelOption&) const = default;
};
QList<RoomLevelOption> roomLevelOptions(const ChatParticipant& participant);

// Whether the viewer runs the room's membership: never in an embed room.
bool roomViewerManages(const ChatRoom& room, const RoomAudience& audience);
// Whether the viewer may add people: managers, and seated internal members
// who do not only read; never in an embed room.
bool roomViewerMayAdd(const ChatRoom& room, const RoomAudience& audience, const QString& viewerId,
                      const QList<ChatParticipant>& participants);

// An assistant's id to its owner's id for assistants shown on their owner's
// row. No pairing is made yet, so every participant keeps its own row.
QHash<QString, QString> foldedAssistantOwners(const QList<ChatParticipant>& participants);

// One seat of a room: the audience's members in its order, then participants
// it does not list yet.
struct RoomSeat
{
    QString id;
    QString name;
    std::optional<QString> avatarUrl;
    bool isAgent = false;
    bool isGuest = false;
    bool alsoReachableByEmail = false;
    AccessLevel level = AccessLevel::Member;
    bool runsRoom = false;
    bool hasFoldedAssistant = false;

    bool operator==(const RoomSeat&) const = default;
};
QList<RoomSeat> roomSeats(const RoomAudience& audience, const QList<ChatParticipant>& participants);

// "identity:" and the identity id.
QString roomIdentityRowId(const QString& identityId);

QList<AccessRow> roomAccessRows(const RoomAudience& audience, bool viewerManages, const QString& creatorId,
                                const QString& viewerId, const QList<ChatParticipant>& participants);
// The guest seats' ids and every identity's row id.
QSet<QString> roomGuestRowIds(const RoomAudience& audience, const QList<ChatParticipant>& participants);
// "Internal" and "Guests" when anyone is a guest, else "People" and "Agents".
QList<AccessSection> roomAccessSections(const QList<AccessRow>& rows, const QSet<QString>& guestIds);

// Candidates from found users and a typed address (matched against the room's
// identities, so an address already reached offers that identity).
QList<AccessCandidate> roomAccessCandidates(const QList<User>& users, const QString& query,
                                            const QList<AudienceIdentity>& identities,
                                            const std::optional<QString>& workspaceName);
// The workspace's people except the viewer, offered for an empty query.
QList<AccessCandidate> roomWorkspaceCandidates(const QList<TeamMember>& people, const QString& viewerId);

// The room info panel's member list.
struct MemberEntry
{
    enum class Kind { Heading, Row };
    Kind kind = Kind::Row;
    QString label;                  // a heading's
    ChatParticipant participant;    // a row's
    bool hasFoldedAssistant = false; // a row's

    bool operator==(const MemberEntry&) const = default;
};
// Internal viewers of a room with guests get "Internal (n)" and "Guests (n)" headings.
QList<MemberEntry> memberEntries(const QList<ChatParticipant>& participants, bool viewerIsInternal);

} // namespace tolvik

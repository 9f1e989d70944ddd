#include "models/room_access/room_access_rules.h"

#include "core/chat/chat_wire_readers.h"
#include "core/links/guest_address.h"
#include "models/chat/rooms/chat_room.h"
#include "models/user/people_search_rules.h"

#include <algorithm>

namespace tolvik {

namespace {

constexpr char32_t kRoomAccessGuestGlyph = 0xE19F; // user

const QString& roomAccessGuestDescription()
{
    static const QString text =
        QStringLiteral("Reads and replies to external messages. Never sees the internal discussion.");
    return text;
}

const QString& roomAccessWorkspaceGuestNote()
{
    static const QString text = QStringLiteral("Workspace guest. Sees external messages only.");
    return text;
}

QString roomAccessSeatDetail(const RoomSeat& seat, bool isViewer)
{
    QStringList parts;
    if (seat.runsRoom)
        parts << QStringLiteral("Runs this room");
    if (seat.isGuest)
        parts << QStringLiteral("Sees external messages only");
    if (seat.alsoReachableByEmail)
        parts << QStringLiteral("Also reachable by email");
    if (seat.hasFoldedAssistant)
        parts << (isViewer ? QStringLiteral("your Wendo is here too") : QStringLiteral("with their Wendo"));
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString roomAccessNormalAddress(const QString& text)
{
    return text.trimmed().toLower();
}

} // namespace

AccessLevel roomAccessLevelFromWire(const std::optional<QString>& wire)
{
    if (wire == QLatin1String("view"))
        return AccessLevel::Viewer;
    if (wire == QLatin1String("manage"))
        return AccessLevel::Manager;
    return AccessLevel::Member;
}

QString roomAccessWire(AccessLevel level)
{
    switch (level) {
    case AccessLevel::Viewer:
    case AccessLevel::Commenter: return QStringLiteral("view");
    case AccessLevel::Member: return QStringLiteral("participate");
    case AccessLevel::Manager: return QStringLiteral("manage");
    }
    return QStringLiteral("participate");
}

QString roomAccessLevelLabel(const QString& wire)
{
    if (wire == QLatin1String("view"))
        return QStringLiteral("Can read");
    if (wire == QLatin1String("manage"))
        return QStringLiteral("Admin");
    return QStringLiteral("Member");
}

QList<AccessLevelOption> roomManagingLevels()
{
    return {
        AccessLevelOption{AccessLevel::Viewer, QStringLiteral("Reads the room and its history. Can't post."), true,
                          QStringLiteral("Can read"), std::nullopt},
        AccessLevelOption{AccessLevel::Member, QStringLiteral("Posts, replies and starts threads."), true,
                          QStringLiteral("Member"), std::nullopt},
        AccessLevelOption{AccessLevel::Manager, QStringLiteral("Also renames the room, sets levels and removes people."),
                          true, QStringLiteral("Admin"), std::nullopt},
    };
}

QList<AccessLevelOption> roomNonManagingLevels()
{
    QList<AccessLevelOption> options = roomManagingLevels();
    options[2].description = QStringLiteral("Only a room admin can add an admin.");
    options[2].enabled = false;
    return options;
}

QList<AccessLevelOption> roomGuestLevels()
{
    return {
        AccessLevelOption{AccessLevel::Viewer, QStringLiteral("Reads external messages only. Can't reply."), true,
                          QStringLiteral("Can read"), std::nullopt},
        AccessLevelOption{AccessLevel::Member, roomAccessGuestDescription(), true, QStringLiteral("Guest"),
                          kRoomAccessGuestGlyph},
        AccessLevelOption{AccessLevel::Manager, QStringLiteral("A guest can't be a room's admin. Make them internal first."),
                          false, QStringLiteral("Admin"), std::nullopt},
    };
}

QList<AccessLevelOption> roomAgentLevels()
{
    QList<AccessLevelOption> options = roomManagingLevels();
    options[2].description = QStringLiteral("An agent can't be a room's admin.");
    options[2].enabled = false;
    return options;
}

QList<AccessLevelOption> roomGuestOnlyLevels()
{
    return {AccessLevelOption{AccessLevel::Member, roomAccessGuestDescription(), true, QStringLiteral("Guest"),
                              kRoomAccessGuestGlyph}};
}

QList<AccessLevelOption> roomKeepAtLeast(const QList<AccessLevelOption>& options, AccessLevel floor,
                                         const QString& reason)
{
    QList<AccessLevelOption> kept;
    kept.reserve(options.size());
    for (const AccessLevelOption& option : options) {
        if (static_cast<int>(option.level) < static_cast<int>(floor))
            kept.append(AccessLevelOption{option.level, reason, false, option.label, option.icon});
        else
            kept.append(option);
    }
    return kept;
}

QList<RoomLevelOption> roomLevelOptions(const ChatParticipant& participant)
{
    const bool guest = participant.isExternalMember();
    return {
        {QStringLiteral("view"), QStringLiteral("Can read"), QStringLiteral("Reads the room and its history. Can't post."),
         true},
        {QStringLiteral("participate"), QStringLiteral("Member"), QStringLiteral("Posts, replies and starts threads."), true},
        {QStringLiteral("manage"), QStringLiteral("Admin"),
         guest ? QStringLiteral("A guest can't be a room's admin.")
               : QStringLiteral("Also renames the room, sets levels and removes people."),
         !guest},
    };
}

bool roomViewerManages(const ChatRoom& room, const RoomAudience& audience)
{
    return room.type != ChatRoomType::embed && audience.canAdminister;
}

bool roomViewerMayAdd(const ChatRoom& room, const RoomAudience& audience, const QString& viewerId,
                      const QList<ChatParticipant>& participants)
{
    if (room.type == ChatRoomType::embed)
        return false;
    if (roomViewerManages(room, audience))
        return true;
    const auto viewer = std::find_if(participants.cbegin(), participants.cend(),
                                     [&viewerId](const ChatParticipant& p) { return p.id == viewerId; });
    if (viewer == participants.cend() || viewer->isExternalMember())
        return false;
    return viewer->accessLevel != QLatin1String("view");
}

QHash<QString, QString> foldedAssistantOwners(const QList<ChatParticipant>&)
{
    return {};
}

QList<RoomSeat> roomSeats(const RoomAudience& audience, const QList<ChatParticipant>& participants)
{
    QHash<QString, ChatParticipant> byId;
    for (const ChatParticipant& participant : participants)
        byId.insert(participant.id, participant);
    const QHash<QString, QString> pairing = foldedAssistantOwners(participants);
    QSet<QString> owners;
    for (const QString& owner : pairing)
        owners.insert(owner);

    QList<RoomSeat> seats;
    QSet<QString> listed;
    for (const AudienceMember& member : audience.members) {
        listed.insert(member.userId);
        if (pairing.contains(member.userId))
            continue;
        const auto participant = byId.constFind(member.userId);
        const bool known = participant != byId.constEnd();
        RoomSeat seat;
        seat.id = member.userId;
        seat.name = member.displayName;
        seat.avatarUrl = member.avatarUrl ? member.avatarUrl : (known ? participant->avatar : std::nullopt);
        seat.isAgent = member.isBot;
        seat.isGuest = member.isExternal;
        seat.alsoReachableByEmail = member.alsoEmail;
        seat.level = roomAccessLevelFromWire(known ? std::optional<QString>(participant->accessLevel) : member.accessLevel);
        seat.runsRoom = known && participant->isOrchestrator.value_or(false);
        seat.hasFoldedAssistant = owners.contains(member.userId);
        seats.append(seat);
    }
    for (const ChatParticipant& participant : participants) {
        if (listed.contains(participant.id) || pairing.contains(participant.id))
            continue;
        listed.insert(participant.id); // a later duplicate was merged above
        const ChatParticipant& latest = byId[participant.id];
        RoomSeat seat;
        seat.id = latest.id;
        seat.name = latest.name;
        seat.avatarUrl = latest.avatar;
        seat.isAgent = isAgentActor(latest.actorKind);
        seat.isGuest = latest.isExternalMember();
        seat.level = roomAccessLevelFromWire(latest.accessLevel);
        seat.runsRoom = latest.isOrchestrator.value_or(false);
        seat.hasFoldedAssistant = owners.contains(latest.id);
        seats.append(seat);
    }
    return seats;
}

QString roomIdentityRowId(const QString& identityId)
{
    return QStringLiteral("identity:") + identityId;
}

QList<AccessRow> roomAccessRows(const RoomAudience& audience, bool viewerManages, const QString& creatorId,
                                const QString& viewerId, const QList<ChatParticipant>& participants)
{
    const QList<RoomSeat> seats = roomSeats(audience, participants);
    QStringList admins;
    for (const RoomSeat& seat : seats) {
        if (!seat.isAgent && seat.level == AccessLevel::Manager)
            admins << seat.id;
    }
    const std::optional<QString> soleAdmin = admins.size() == 1 ? std::optional<QString>(admins.first()) : std::nullopt;

    QList<AccessRow> rows;
    for (const RoomSeat& seat : seats) {
        const bool mine = seat.id == viewerId;
        AccessRow row;
        row.id = seat.id;
        row.name = seat.name;
        if (!seat.isAgent)
            row.userId = seat.id;
        row.avatarUrl = seat.avatarUrl;
        const QString detail = roomAccessSeatDetail(seat, mine);
        if (!detail.isEmpty())
            row.detail = detail;
        row.level = seat.level;
        row.isYou = mine;
        row.isAgent = seat.isAgent;
        row.canChangeLevel = viewerManages && !mine;
        row.canRemove = viewerManages && !mine && seat.id != creatorId;
        std::optional<QList<AccessLevelOption>> base;
        if (seat.isGuest)
            base = roomGuestLevels();
        else if (seat.isAgent)
            base = roomAgentLevels();
        // The creator's rule wins over the sole admin's.
        if (!creatorId.isEmpty() && seat.id == creatorId)
            row.options = roomKeepAtLeast(base.value_or(roomManagingLevels()), seat.level,
                                          QStringLiteral("Whoever started this room keeps their level."));
        else if (soleAdmin == seat.id)
            row.options = roomKeepAtLeast(roomManagingLevels(), AccessLevel::Manager,
                                          QStringLiteral("A room keeps at least one admin. Make someone else an admin first."));
        else
            row.options = base;
        row.withAssistant = seat.hasFoldedAssistant;
        rows.append(row);
    }
    for (const AudienceIdentity& identity : audience.identities) {
        AccessRow row;
        row.id = roomIdentityRowId(identity.identityId);
        const bool named = identity.displayName && !identity.displayName->isEmpty();
        row.name = named ? *identity.displayName : identity.address;
        row.level = AccessLevel::Member;
        row.detail = named ? identity.address : QStringLiteral("Reaches this room by email");
        row.canChangeLevel = viewerManages;
        row.canRemove = viewerManages;
        row.options = roomGuestOnlyLevels();
        rows.append(row);
    }
    return rows;
}

QSet<QString> roomGuestRowIds(const RoomAudience& audience, const QList<ChatParticipant>& participants)
{
    QSet<QString> ids;
    for (const RoomSeat& seat : roomSeats(audience, participants)) {
        if (seat.isGuest)
            ids.insert(seat.id);
    }
    for (const AudienceIdentity& identity : audience.identities)
        ids.insert(roomIdentityRowId(identity.identityId));
    return ids;
}

QList<AccessSection> roomAccessSections(const QList<AccessRow>& rows, const QSet<QString>& guestIds)
{
    QList<AccessRow> guests;
    QList<AccessRow> others;
    for (const AccessRow& row : rows)
        (guestIds.contains(row.id) ? guests : others).append(row);
    if (!guests.isEmpty()) {
        const auto rank = [](const AccessRow& row) { return row.isYou ? 0 : (row.isAgent ? 2 : 1); };
        std::stable_sort(others.begin(), others.end(),
                         [&rank](const AccessRow& a, const AccessRow& b) { return rank(a) < rank(b); });
        return {AccessSection{std::nullopt, QStringLiteral("internal"), QStringLiteral("Internal"), others},
                AccessSection{QStringLiteral("See external messages only"), QStringLiteral("guests"),
                              QStringLiteral("Guests"), guests}};
    }
    QList<AccessRow> people;
    QList<AccessRow> agents;
    for (const AccessRow& row : rows)
        (row.isAgent ? agents : people).append(row);
    return {AccessSection{std::nullopt, QStringLiteral("people"), QStringLiteral("People"), people},
            AccessSection{std::nullopt, QStringLiteral("agents"), QStringLiteral("Agents"), agents}};
}

QList<AccessCandidate> roomAccessCandidates(const QList<User>& users, const QString& query,
                                            const QList<AudienceIdentity>& identities,
                                            const std::optional<QString>& workspaceName)
{
    QList<AccessCandidate> candidates;
    QList<std::optional<QString>> known;
    for (const User& user : users) {
        AccessCandidate candidate;
        candidate.id = user.id;
        candidate.name = user.displayName;
        candidate.avatarUrl = user.avatarUrl;
        candidate.isAgent = user.isAgent();
        const std::optional<QString> email = user.email.isEmpty() ? std::nullopt : std::optional<QString>(user.email);
        known.append(email);
        if (candidate.isAgent) {
            candidate.detail = QStringLiteral("Assistant");
            candidate.options = roomAgentLevels();
        } else {
            candidate.detail = personSearchDetail(user.standing, workspaceName, email);
            if (user.standing == QLatin1String("guest")) {
                candidate.options = roomGuestOnlyLevels();
                candidate.note = roomAccessWorkspaceGuestNote();
            } else if (user.standing == QLatin1String("outside")) {
                candidate.options = roomGuestOnlyLevels();
                candidate.note = QStringLiteral("Outside this workspace. Joins as a guest.");
            }
        }
        candidate.level = AccessLevel::Member;
        candidates.append(candidate);
    }
    const std::optional<QString> typed = typedGuestAddress(query, known);
    if (typed) {
        AccessCandidate address;
        const auto identity = std::find_if(identities.cbegin(), identities.cend(), [&typed](const AudienceIdentity& i) {
            return roomAccessNormalAddress(i.address) == *typed;
        });
        if (identity != identities.cend()) {
            address.id = roomIdentityRowId(identity->identityId);
        } else {
            address.id = QStringLiteral("email:") + *typed;
            address.note = QStringLiteral("No account yet. Reached by email until they sign up. Adding sends no email.");
        }
        address.name = *typed;
        address.options = roomGuestOnlyLevels();
        address.level = AccessLevel::Member;
        candidates.append(address);
    }
    return candidates;
}

QList<AccessCandidate> roomWorkspaceCandidates(const QList<TeamMember>& people, const QString& viewerId)
{
    QList<AccessCandidate> candidates;
    for (const TeamMember& member : people) {
        if (member.userId == viewerId)
            continue;
        AccessCandidate candidate;
        candidate.id = member.userId;
        QString name = member.displayName.value_or(QString()).trimmed();
        const qsizetype at = name.indexOf(QLatin1Char('@'));
        if (at > 0)
            name = name.left(at);
        candidate.name = name.isEmpty() ? QStringLiteral("Unknown") : name;
        candidate.avatarUrl = member.avatarUrl;
        candidate.detail = member.title;
        candidate.level = AccessLevel::Member;
        if (member.role == TeamMemberRole::guest) {
            candidate.options = roomGuestOnlyLevels();
            candidate.note = roomAccessWorkspaceGuestNote();
        }
        candidates.append(candidate);
    }
    return candidates;
}

QList<MemberEntry> memberEntries(const QList<ChatParticipant>& participants, bool viewerIsInternal)
{
    const QHash<QString, QString> pairing = foldedAssistantOwners(participants);
    QSet<QString> owners;
    for (const QString& owner : pairing)
        owners.insert(owner);
    QList<MemberEntry> internal;
    QList<MemberEntry> guests;
    QList<MemberEntry> all;
    for (const ChatParticipant& participant : participants) {
        if (pairing.contains(participant.id))
            continue;
        MemberEntry row{MemberEntry::Kind::Row, QString(), participant, owners.contains(participant.id)};
        (participant.isExternalMember() ? guests : internal).append(row);
        all.append(row);
    }
    if (!viewerIsInternal || guests.isEmpty())
        return all;
    QList<MemberEntry> entries;
    entries.append(MemberEntry{MemberEntry::Kind::Heading,
                               QStringLiteral("Internal (") + QString::number(internal.size()) + QLatin1Char(')'),
                               ChatParticipant{}, false});
    entries += internal;
    entries.append(MemberEntry{MemberEntry::Kind::Heading,
                               QStringLiteral("Guests (") + QString::number(guests.size()) + QLatin1Char(')'),
                               ChatParticipant{}, false});
    entries += guests;
    return entries;
}

} // namespace tolvik

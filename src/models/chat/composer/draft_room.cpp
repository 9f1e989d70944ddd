#include "models/chat/composer/draft_room.h"

#include "core/chat/pending_room_ids.h"
#include "core/text/display_names.h"
#include "models/chat/rooms/chat_room.h"
#include "utils/json/json.h"
#include "utils/time/clock.h"

#include <algorithm>

namespace tolvik {
namespace {

const QString& draftRoomAddressPrefix()
{
    static const QString prefix = QStringLiteral("address:");
    return prefix;
}

// A text or null value under `key`; DraftFormatError for anything else.
std::optional<QString> draftRoomOptionalText(const Json& json, const char* key)
{
    const auto it = json.find(key);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw DraftFormatError(std::string("\"") + key + "\" is not text");
    return qStringFromUtf8(it->get_ref<const std::string&>());
}

Json draftRoomOptionalJson(const std::optional<QString>& text)
{
    return text ? Json(*text) : Json(nullptr);
}

User draftRoomReadRecipient(const Json& entry, const QString& id)
{
    if (!id.startsWith(draftRoomAddressPrefix()))
        return User::fromJson(entry);
    const QString email = draftRoomOptionalText(entry, "email").value_or(QString());
    User recipient = addressRecipient(email);
    recipient.id = id;
    recipient.displayName = draftRoomOptionalText(entry, "display_name").value_or(email);
    recipient.standing = draftRoomOptionalText(entry, "standing");
    return recipient;
}

QString draftRoomCount(qsizetype recipients)
{
    return QString::number(recipients + 1);
}

} // namespace

User addressRecipient(const QString& address)
{
    User recipient;
    recipient.id = draftRoomAddressPrefix() + address;
    recipient.email = address;
    recipient.displayName = address;
    recipient.actorKind = QStringLiteral("human");
    recipient.isPurposeBuilt = false;
    recipient.profileVersion = 0;
    return recipient;
}

bool isAddressRecipient(const User& recipient)
{
    return recipient.id.startsWith(draftRoomAddressPrefix());
}

QString recipientName(const User& recipient)
{
    if (isAddressRecipient(recipient)) {
        const QString name = recipient.displayName.trimmed();
        if (!name.isEmpty() && name != prettyDisplayName(recipient.email))
            return name;
        return recipient.email;
    }
    return recipient.displayName.isEmpty() ? recipient.email : recipient.displayName;
}

bool isPresentByRule(const User& recipient)
{
    return recipient.isAgent() && !recipient.isPurposeBuilt;
}

NewChatDraft NewChatDraft::start(const std::optional<QString>& teamId, std::optional<Instant> now)
{
    NewChatDraft draft;
    draft.id = pendingDraftRoomId(now.value_or(Clock::instance().now()));
    draft.teamId = teamId;
    return draft;
}

NewChatDraft NewChatDraft::copyWith(std::optional<QList<User>> newTo, std::optional<QString> newName,
                                    std::optional<RoomVisibility> newVisibility,
                                    std::optional<QString> newExistingRoomId, bool clearExisting) const
{
    NewChatDraft copy = *this;
    if (newTo)
        copy.to = std::move(*newTo);
    if (newName)
        copy.name = std::move(*newName);
    if (newVisibility)
        copy.visibility = *newVisibility;
    if (clearExisting)
        copy.existingRoomId.reset();
    else if (newExistingRoomId)
        copy.existingRoomId = std::move(newExistingRoomId);
    return copy;
}

bool NewChatDraft::isMail() const
{
    return std::any_of(to.cbegin(), to.cend(), [](const User& recipient) { return isAddressRecipient(recipient); });
}

bool NewChatDraft::isNamed() const
{
    return to.size() >= 2 && !name.trimmed().isEmpty();
}

QStringList NewChatDraft::addresses() const
{
    QStringList out;
    for (const User& recipient : to) {
        if (isAddressRecipient(recipient))
            out.append(recipient.email);
    }
    return out;
}

QList<User> NewChatDraft::people() const
{
    QList<User> out;
    for (const User& recipient : to) {
        if (!isAddressRecipient(recipient))
            out.append(recipient);
    }
    return out;
}

QStringList NewChatDraft::names() const
{
    QStringList out;
    for (const User& recipient : to)
        out.append(recipientName(recipient));
    return out;
}

QString NewChatDraft::title() const
{
    if (to.isEmpty())
        return QStringLiteral("New chat");
    if (isNamed())
        return name.trimmed();
    return names().join(QStringLiteral(", "));
}

DraftRoomKind NewChatDraft::kind(const std::optional<QString>& ownAgentId) const
{
    if (to.isEmpty())
        return DraftRoomKind::assistant;
    if (to.size() == 1 && !isMail()) {
        const User& only = to.first();
        if (ownAgentId && only.id == *ownAgentId)
            return DraftRoomKind::assistant;
        return only.isAgent() ? DraftRoomKind::agent : DraftRoomKind::direct;
    }
    return isNamed() ? DraftRoomKind::named : DraftRoomKind::set;
}

Json NewChatDraft::toJson() const
{
    Json recipients = Json::array();
    for (const User& recipient : to) {
        Json entry = Json::object();
        entry["id"] = recipient.id;
        entry["display_name"] = recipientName(recipient);
        entry["email"] = recipient.email;
        entry["avatar_url"] = draftRoomOptionalJson(recipient.avatarUrl);
        entry["actor_kind"] = draftRoomOptionalJson(recipient.actorKind);
        entry["standing"] = draftRoomOptionalJson(recipient.standing);
        if (recipient.isAgent() && recipient.isPurposeBuilt)
            entry["is_default"] = false;
        recipients.push_back(std::move(entry));
    }
    Json json = Json::object();
    json["id"] = id;
    json["team_id"] = draftRoomOptionalJson(teamId);
    json["to"] = std::move(recipients);
    json["name"] = name;
    json["visibility"] = roomVisibilityWire(visibility);
    return json;
}

std::optional<NewChatDraft> NewChatDraft::fromJson(const Json& json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto id = json.find("id");
    if (id == json.end() || !id->is_string())
        return std::nullopt;
    NewChatDraft draft;
    draft.id = qStringFromUtf8(id->get_ref<const std::string&>());
    if (!isDraftRoomId(draft.id))
        return std::nullopt;

    if (const auto to = json.find("to"); to != json.end() && !to->is_null()) {
        if (!to->is_array())
            throw DraftFormatError("\"to\" is not a list");
        for (const Json& entry : *to) {
            if (!entry.is_object())
                continue;
            const auto recipientId = entry.find("id");
            if (recipientId == entry.end() || !recipientId->is_string())
                continue;
            draft.to.append(draftRoomReadRecipient(entry, qStringFromUtf8(recipientId->get_ref<const std::string&>())));
        }
    }
    draft.teamId = draftRoomOptionalText(json, "team_id");
    draft.name = draftRoomOptionalText(json, "name").value_or(QString());
    draft.visibility = roomVisibilityFromString(draftRoomOptionalText(json, "visibility"));
    return draft;
}

QList<ChatParticipant> draftRoomRoster(const NewChatDraft& draft, const QString& viewerActorId, const QString& viewerName)
{
    QList<ChatParticipant> roster;
    ChatParticipant viewer;
    viewer.id = viewerActorId;
    viewer.name = viewerName;
    roster.append(viewer);
    for (const User& recipient : draft.to) {
        ChatParticipant member;
        member.id = recipient.id;
        member.name = recipientName(recipient);
        member.avatar = recipient.avatarUrl;
        member.actorKind = recipient.actorKind;
        const bool outside = isAddressRecipient(recipient) || recipient.standing == QLatin1String("guest");
        member.membershipClass = outside ? QStringLiteral("external") : QStringLiteral("internal");
        member.purposeBuiltSeat = recipient.isPurposeBuilt;
        roster.append(member);
    }
    for (ChatParticipant& member : roster) {
        member.accessLevel = QStringLiteral("participate");
        member.isOnline = false;
        member.isTyping = false;
        member.isMuted = false;
        member.isPinned = false;
        member.isOrchestrator = false;
    }
    return roster;
}

ChatRoom draftRoomStandIn(const NewChatDraft& draft, const QString& viewerActorId,
                          const std::optional<QString>& ownAgentId, std::optional<Instant> now)
{
    const DraftRoomKind kind = draft.kind(ownAgentId);
    const Instant at = now.value_or(Clock::instance().now());
    ChatRoom room;
    room.id = draft.id;
    room.name = draft.title();
    switch (kind) {
    case DraftRoomKind::assistant:
        room.type = ChatRoomType::assistant;
        break;
    case DraftRoomKind::agent:
    case DraftRoomKind::direct:
        room.type = ChatRoomType::direct;
        break;
    case DraftRoomKind::set:
    case DraftRoomKind::named:
        room.type = ChatRoomType::group;
        break;
    }
    room.isPrivate = true;
    room.visibility = kind == DraftRoomKind::named ? draft.visibility : RoomVisibility::private_;
    room.participantIds = QStringList{viewerActorId};
    for (const User& person : draft.people())
        room.participantIds.append(person.id);
    room.teamId = draft.teamId;
    room.allowAiAssistant = true;
    room.notificationSettings = {{QStringLiteral("all_messages"), true},
                                 {QStringLiteral("mentions_only"), false},
                                 {QStringLiteral("muted"), false}};
    room.createdBy = viewerActorId;
    room.createdAt = at;
    room.updatedAt = at;
    room.hasExternalParticipants = draft.isMail();
    room.hasEmailGuests = draft.isMail();
    room.isPending = true;
    room.mirrorKnown = true;
    return room;
}

DraftStatus draftStatus(const NewChatDraft& draft, DraftRoomKind kind)
{
    if (draft.isMail()) {
        QStringList mailNames;
        QStringList readers;
        for (const User& recipient : draft.to) {
            if (isAddressRecipient(recipient))
                mailNames.append(recipientName(recipient));
            else if (!recipient.isAgent())
                readers.append(recipientName(recipient));
        }
        QString status = QStringLiteral("Emails ") + joinNames(mailNames);
        if (!readers.isEmpty())
            status += QStringLiteral(" · ") + joinNames(readers) + QLatin1Char(' ')
                + (readers.size() == 1 ? QStringLiteral("reads") : QStringLiteral("read")) + QStringLiteral(" it here");
        return DraftStatus{std::nullopt, status};
    }
    const QString first = draft.to.isEmpty() ? QString() : recipientName(draft.to.first());
    switch (kind) {
    case DraftRoomKind::assistant:
        return DraftStatus{std::nullopt, draft.to.isEmpty()
                                             ? QStringLiteral("Add people above, or just send to ask your Wendo.")
                                             : QStringLiteral("Your Wendo")};
    case DraftRoomKind::agent:
        return DraftStatus{std::nullopt, QStringLiteral("Direct chat with ") + first};
    case DraftRoomKind::direct:
        return DraftStatus{std::nullopt, QStringLiteral("Direct chat · only you and ") + first};
    case DraftRoomKind::set:
        if (draft.existingRoomId)
            return DraftStatus{QStringLiteral("Name it above to start a separate room"),
                               QStringLiteral("Your room with ") + joinNames(draft.names())};
        return DraftStatus{std::nullopt,
                           QStringLiteral("New room · private to the ") + draftRoomCount(draft.size()) + QStringLiteral(" of you")};
    case DraftRoomKind::named:
        return DraftStatus{std::nullopt, QStringLiteral("New room · ") + draftRoomCount(draft.size()) + QStringLiteral(" members")};
    }
    return {};
}

std::optional<QString> draftIntro(const NewChatDraft& draft, DraftRoomKind kind)
{
    if (draft.existingRoomId)
        return std::nullopt;
    if (draft.isMail()) {
        QStringList mailNames;
        for (const User& recipient : draft.to) {
            if (isAddressRecipient(recipient))
                mailNames.append(recipientName(recipient));
        }
        const bool one = mailNames.size() == 1;
        return joinNames(mailNames) + QLatin1Char(' ') + (one ? QStringLiteral("gets") : QStringLiteral("get"))
            + QStringLiteral(" this as an email and ") + (one ? QStringLiteral("answers") : QStringLiteral("answer"))
            + QStringLiteral(" from ") + (one ? QStringLiteral("their own inbox") : QStringLiteral("their own inboxes"))
            + QStringLiteral(". Replies land in this room.");
    }
    switch (kind) {
    case DraftRoomKind::agent:
    case DraftRoomKind::direct:
        return QStringLiteral("This is the start of your direct chat with ") + recipientName(draft.to.first())
            + QStringLiteral(". It begins when you send.");
    case DraftRoomKind::set:
    case DraftRoomKind::named:
        return QStringLiteral("A room for the ") + draftRoomCount(draft.size())
            + QStringLiteral(" of you. It is created when you send your first message.");
    case DraftRoomKind::assistant:
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace tolvik

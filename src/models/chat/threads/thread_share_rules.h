#pragma once

#include "models/chat/rooms/chat_participant.h"
#include "models/user/user.h"
#include "utils/json/json.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

struct ChatRoom;

// Who reads a thread and where it was shared: the sharing sheet's rules.

// A thread with a parent that does not follow the parent's members.
bool threadIsSeparate(const ChatRoom& thread);
// The held title as the sheet shows it ("Thread" reads "Untitled").
QString threadShareTitle(const QString& heldTitle);
// The parent's title: the assistant title, else the parent's name, trimmed;
// `fallback` without a parent or without a title.
QString threadShareParentTitle(const ChatRoom& thread, const std::optional<QString>& assistantTitle,
                               const std::optional<ChatRoom>& parent, const QString& fallback);
// "/app/chat/<thread>" for a thread that is its own root or has none, else
// "/app/chat/<root>?thread=<thread>".
QString threadSharePath(const ChatRoom& thread);
// The team the people search looks in: none for the personal space.
std::optional<QString> threadShareTeamId(const ChatRoom& thread, const std::optional<QString>& personalTeamId);

// A failure's text for the user: the first "Exception: " dropped, trimmed,
// and the fixed sentence when nothing is left.
QString threadShareReason(const QString& failureText);
// The snack bar after a share, from the answer's "actors_granted".
QString threadSharedSentence(const Json& answer);
// The snack bar after an unshare that took access from `removed` actors.
QString threadUnsharedSentence(qsizetype removed);

// Whole e-mail addresses only (one "@", a dot after it, no blanks).
bool threadShareIsEmail(const QString& text);
// The placements worth listing: every one but the thread's own ("origin").
QList<Json> threadShareListedPlacements(const QList<Json>& placements);
// A placement's row title: the name of the listed chat it sits in, or
// "A chat you're not in".
QString threadSharePlacementTitle(const Json& placement, const QList<ChatRoom>& rooms);

// The viewer may add people to a separate thread: a member that is neither a
// guest nor read-only.
bool threadShareViewerMayAdd(const QList<ChatParticipant>& participants, const std::optional<QString>& viewerId);
// The people rows' order: the viewer, people, the viewer's own assistant, other agents.
QList<ChatParticipant> threadShareSeatOrder(const QList<ChatParticipant>& participants,
                                            const std::optional<QString>& viewerId,
                                            const std::optional<QString>& ownAssistantId);
// Chats a thread following its parent may be shared into: top-level chats
// other than the thread's root and assistant rooms, whose name holds `needle`
// (lower case).
QList<ChatRoom> threadShareChatOffers(const QList<ChatRoom>& rooms, const ChatRoom& thread, const QString& needle);
// A typed address offered as an invitation: only for a separate thread, only
// a whole address no listed person has.
std::optional<QString> threadShareAddressOffer(const QString& needle, bool separate, const QList<User>& listed);

// The name of a found person: the display name, else the e-mail.
QString threadShareNameOf(const User& user);

} // namespace tolvik

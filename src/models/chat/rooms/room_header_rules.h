#pragma once

#include "models/chat/rooms/chat_participant.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

struct ChatRoom;

// What the room header shows, decided from plain values.

// A name that is really a phone number or an address: starts with "+",
// holds "@", or is digits only (an optional leading "+").
bool isPlaceholderMemberName(const QString& name);

// The members line of a group: names trimmed, placeholders and empty names
// dropped, sorted ignoring case, taken while the joined text stays within 80
// UTF-16 units (the first always), then ", +" and the number left out.
QString summarizeMemberNames(const QStringList& names);

// A count pill's text: the count up to 99, "99+" from 100.
QString headerCountText(qint64 count);

// The status line of an embed room: "1 person" or "<n> people".
QString embedMembersText(qint64 members);

// The call button shows unless the room is external or an embed room; while
// the room is still loading it shows, afterwards only with another human.
bool headerOffersCall(const ChatRoom& room, bool loaded, const QList<ChatParticipant>& participants,
                      const std::optional<QString>& viewerId);

// A thread, or a placeholder the server does not know yet, is titled by its
// thread title and shows no avatar.
bool headerShowsThreadTitle(const ChatRoom& room);
// A pending standalone thread ("pending-standalone:"): only its close control.
bool headerIsLocalPlaceholder(const ChatRoom& room);

} // namespace tolvik

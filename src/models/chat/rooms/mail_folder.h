#pragma once

#include <QString>

#include <optional>

namespace tolvik {

struct ChatRoom;

// The folders of the chat list's mail lens; no folder means all mail rooms.
enum class MailFolder { inbox, sent };

// "MailFolder.inbox", "MailFolder.sent".
QString mailFolderName(MailFolder folder);

// Inbox: the room receives e-mail; sent: it sends e-mail.
bool matchesMailFolder(const ChatRoom& room, MailFolder folder);

// Whether the lens lists the room: with no folder every room with guests,
// inbound or outbound e-mail, else the rooms of that folder.
bool showsInMailLens(const ChatRoom& room, std::optional<MailFolder> folder);

} // namespace tolvik

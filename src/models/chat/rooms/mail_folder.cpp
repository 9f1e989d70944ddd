#include "models/chat/rooms/mail_folder.h"

#include "models/chat/rooms/chat_room.h"

namespace tolvik {

QString mailFolderName(MailFolder folder)
{
    switch (folder) {
    case MailFolder::inbox:
        return QStringLiteral("MailFolder.inbox");
    case MailFolder::sent:
        return QStringLiteral("MailFolder.sent");
    }
    return QString();
}

bool matchesMailFolder(const ChatRoom& room, MailFolder folder)
{
    switch (folder) {
    case MailFolder::inbox:
        return room.hasInboundEmail;
    case MailFolder::sent:
        return room.hasOutboundEmail;
    }
    return false;
}

bool showsInMailLens(const ChatRoom& room, std::optional<MailFolder> folder)
{
    if (folder)
        return matchesMailFolder(room, *folder);
    return room.hasEmailGuests || room.hasInboundEmail || room.hasOutboundEmail;
}

} // namespace tolvik

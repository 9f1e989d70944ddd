#pragma once

#include "models/chat/media/chat_media_index.h"
#include "utils/json/json_fwd.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tolvik {

struct ChatMessage;

// What a room shared, as backend rows (snake_case maps): files and text
// messages. Read defensively: a key is its first non-empty text or absent.
struct RoomMediaRowLists
{
    std::vector<Json> files;
    std::vector<Json> texts;
};

// The three lists the room's media section shows.
struct RoomMediaLists
{
    std::vector<Json> media; // pictures and videos, in answer order
    std::vector<Json> links; // one copy of a text row per address, with "url"
    std::vector<Json> docs;  // every other file
};

// The part after the last ".", cut before the first "?", lower case; empty
// without a "." or when it ends the text.
QString roomMediaExtension(const QString& nameOrUrl);
// "image" or "video" rows, else a picture or video extension of the file name
// (of the file URL when the name is empty).
bool isRoomMediaItem(const Json& row);
bool isRoomVideoRow(const Json& row);
// Every http(s) address in `text` (any case), each running to the next white space.
QStringList webAddressesIn(const QString& text);
// Files split into media and docs, text rows expanded into link rows.
RoomMediaLists applyRoomMediaRows(const RoomMediaRowLists& rows);
// The room's loaded, undeleted messages newest first: files with an address
// and texts holding a web address.
RoomMediaRowLists seedRoomMediaRows(const QList<ChatMessage>& messages, const QString& roomId);
// An http or https address (any case).
bool isRoomMediaWebAddress(const QString& url);
// The viewer's items from media rows (rows without "id" or "file_url" left
// out, and another person's local path too), starting at the row tapped at `position`, else at 0.
ChatMediaIndex roomMediaIndexFromRows(const std::vector<Json>& mediaRows, int position, const QString& roomId,
                                      const std::optional<QString>& currentUserId, Instant now);
// "1023 B", "1.0 KB", "1.0 MB", "1.0 GB".
QString roomFileSizeText(qint64 bytes);

enum class RoomDocKind
{
    pdf,
    word,
    sheet,
    slides,
    archive,
    text,
    other,
};
RoomDocKind roomDocKind(const QString& fileName);

// "name", else "title", else "Untitled Group"; "Untitled Chat" reads "Untitled Group".
QString commonGroupName(const Json& row);
// "1 member", "0 members"; a missing count is 0.
QString commonGroupMembersText(const Json& row);

} // namespace tolvik

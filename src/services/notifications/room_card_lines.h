#pragma once

#include "utils/json/json.h"

#include <QString>

#include <optional>

namespace tolvik {

class Preferences;

// The last lines of a room's chat card ("brisko_room_messages_<room>"), a JSON
// array of line objects, oldest first, at most six. The host writes incoming
// lines (with a "seq"); the app writes only the user's own replies.
class RoomCardLines
{
public:
    static constexpr int kMaxLines = 6;
    static inline const QString kKeyPrefix = QStringLiteral("brisko_room_messages_");

    RoomCardLines() = delete;

    // Unchanged when a line with the new line's id is present; else appended,
    // keeping the newest six.
    static Json mergeRoomBuffer(const Json& lines, const Json& line);
    // Drops lines whose "seq" (integer or decimal text) is at most the read-through.
    static Json pruneReadFromBuffer(const Json& lines, std::optional<qint64> readThrough);

    // Appends the user's own line ("self", "You"); answers the merged lines.
    static Json appendRoomMessage(Preferences& prefs, const QString& roomId, const QString& lineId, bool notSent,
                                  const std::optional<QString>& recipientId, const QString& text);
    // Removes the lines of one account (none: the lines without an account);
    // the record goes when nothing is left. Throws when the record is not JSON.
    static void dropLinesOf(Preferences& prefs, const QString& roomId, const std::optional<QString>& recipientId);
    static void clearAll(Preferences& prefs);
};

} // namespace tolvik

#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

class Preferences;

// How far each chat room and which tray items were read, on any device, kept
// in the shared preferences so late alerts about read things stay silent.
// Reads that fail count as unread; writes that fail are dropped.
class ChatNotificationReadGuard
{
public:
    static constexpr int kMaxEntries = 500;
    static inline const QString kReadThroughKey = QStringLiteral("chat_notif_read_through_seq");
    static inline const QString kPanelReadKey = QStringLiteral("panel_notif_read");

    // Room id -> read-through sequence, least recently raised first.
    using ReadThroughMap = QList<QPair<QString, qint64>>;

    ChatNotificationReadGuard() = delete;

    static void recordReadThrough(Preferences& prefs, const QString& roomId, qint64 seq);
    static std::optional<qint64> readThroughSeqFor(Preferences& prefs, const QString& roomId);
    // The sequence may be an integer or its decimal text.
    static bool isPushAlreadyRead(Preferences& prefs, const std::optional<QString>& roomId, const Json& seq);
    static void recordPanelRead(Preferences& prefs, const QStringList& panelIds, bool all);
    static bool isPanelAlreadyRead(Preferences& prefs, const std::optional<QString>& createdAt,
                                   const std::optional<QString>& panelId);
    // Forgets both records (the next user must not inherit them).
    static void clearAll(Preferences& prefs);

    // An integer, or a non-empty decimal text; none otherwise.
    static std::optional<qint64> parseSeq(const Json& value);
    // Never moves a room backwards; the room becomes the newest; 500 rooms at most.
    static ReadThroughMap merge(const ReadThroughMap& map, const QString& roomId, qint64 seq);
    static ReadThroughMap decode(const std::optional<QString>& text);
    static QString encode(const ReadThroughMap& map);
};

} // namespace tolvik

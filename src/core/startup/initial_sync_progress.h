#pragma once

#include <QString>

namespace tolvik {

// The progress reports of the first sync after sign-in, worded once for the
// sync and the page that shows it.
struct InitialSyncProgress
{
    static constexpr double kChatsFetched = 0.05;
    static constexpr double kRoomsStored = 0.15;
    static QString syncingChats() { return QStringLiteral("Syncing chats..."); }
    static QString restoringMessages() { return QStringLiteral("Restoring messages..."); }
    static QString allSet() { return QStringLiteral("All set!"); }
    // 0.15 + 0.8 * done / total, "Preparing your messages… done / total".
    static double batchFraction(int done, int total);
    static QString batchText(int done, int total);
};

} // namespace tolvik

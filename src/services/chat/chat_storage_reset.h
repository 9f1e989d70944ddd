#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

namespace tolvik {

class Analytics;
class ChatDatabaseHelper;
class Preferences;

// Makes the chat cache fetch again from the server without losing unsent work,
// drafts, rooms, rosters, queues or the owner markers.
class ChatStorageReset
{
public:
    ChatStorageReset() = delete;

    // The user's reset from the chat storage settings: sent messages, group
    // receipts and sync marks go, and the old migration markers of the
    // preferences. A database failure is passed on before anything else changes.
    [[nodiscard]]
    static QCoro::Task<void> resetChatCache(ChatDatabaseHelper& database, Preferences& preferences, Analytics& analytics);

    // Once per installed build ("<version>+<build>"): forgets every sync mark.
    // Preference failures are passed on; a database failure is not, and the
    // build still counts as done.
    [[nodiscard]]
    static QCoro::Task<void> resetSyncForBuild(QString buildLabel, ChatDatabaseHelper& database, Preferences& preferences);

    static QString buildResetKey(const QString& buildLabel);
};

} // namespace tolvik

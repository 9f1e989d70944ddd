#include "services/chat/chat_storage_reset.h"

#include "database/chat/chat_database_helper.h"
#include "database/chat/chat_sync_state_store.h"
#include "services/analytics/analytics.h"
#include "utils/prefs/preferences.h"

#include <QStringList>

namespace tolvik {
namespace {

// Markers of a storage migration no part of the app reads any more.
bool isChatStorageMigrationMarker(const QString& key)
{
    static const QStringList exact = {QStringLiteral("isar_migration_v1"), QStringLiteral("isar_migration_failures"),
                                      QStringLiteral("isar_legacy_delete_after_ms")};
    return key.startsWith(QLatin1String("isar_migration_cursor_")) || exact.contains(key);
}

} // namespace

QString ChatStorageReset::buildResetKey(const QString& buildLabel)
{
    return QStringLiteral("chat_cache_reset_for_build_") + buildLabel;
}

QCoro::Task<void> ChatStorageReset::resetChatCache(ChatDatabaseHelper& database, Preferences& preferences, Analytics& analytics)
{
    co_await database.clearSyncedCache();
    for (const QString& key : preferences.keys()) {
        if (isChatStorageMigrationMarker(key))
            preferences.remove(key);
    }
    analytics.capture(QStringLiteral("user_invoked_reset_cache"));
}

QCoro::Task<void> ChatStorageReset::resetSyncForBuild(QString buildLabel, ChatDatabaseHelper& database, Preferences& preferences)
{
    const QString key = buildResetKey(buildLabel);
    if (preferences.getBool(key) == true)
        co_return;
    co_await database.syncState().clearAllSyncStatus();
    preferences.setBool(key, true);
}

} // namespace tolvik

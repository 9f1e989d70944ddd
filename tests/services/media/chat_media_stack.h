#pragma once

#include "database/chat/chat_database_helper.h"
#include "services/media/download_save_service.h"
#include "services/media/media_manager.h"
#include "services/media/stable_key_cache_manager.h"
#include "services/search/saved_media_tracker.h"
#include "utils/prefs/preferences.h"

#include <QDir>
#include <QTemporaryDir>

namespace tolvik::test {

// The media manager over its own chat cache file, the three chat media
// caches, saved-media keys and a Downloads folder, all in one temporary folder.
struct ChatMediaStack
{
    QString downloads() const { return dir.path() + QStringLiteral("/Downloads"); }

    QTemporaryDir dir;
    bool downloadsMade = QDir().mkpath(downloads());
    ChatDatabaseHelper db{[this] { return dir.filePath(QStringLiteral("brisko_chat.db")); }};
    StableKeyCacheManager images{dir.path() + QStringLiteral("/cache/chatImageCache"), 2'592'000, 500};
    StableKeyCacheManager audio{dir.path() + QStringLiteral("/cache/chatAudioCache"), 2'592'000, 200};
    StableKeyCacheManager files{dir.path() + QStringLiteral("/cache/chatFileCache"), 2'592'000, 100};
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    SavedMediaTracker tracker{&prefs};
    DownloadSaveService saver{DownloadSaveService::Options{downloads(), std::nullopt}};
    MediaManager manager{MediaManager::Options{&db, &images, &audio, &files, &saver, &tracker}};
};

} // namespace tolvik::test

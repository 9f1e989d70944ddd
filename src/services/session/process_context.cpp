#include "services/session/process_context.h"

#include "database/cache/app_databases_path.h"
#include "services/media/media_cache_cleaner.h"

#include <QStandardPaths>

namespace tolvik {

SessionFolders ProcessContext::defaultFolders()
{
    SessionFolders folders;
    folders.chatDatabaseFile = [](const QString&) { return appDatabaseFile(QStringLiteral("brisko_chat.db")); };
    folders.mediaCacheRoot = [](const QString&) { return MediaCacheCleaner::defaultRootFolder(); };
    // Empty: the outbox cache keeps its own default folder.
    folders.outboxFolder = [](const QString&) { return QString(); };
    folders.appData = [] { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); };
    return folders;
}

} // namespace tolvik

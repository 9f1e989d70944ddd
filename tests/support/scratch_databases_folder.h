#pragma once

#include "database/cache/app_databases_path.h"

#include <QTemporaryDir>

namespace tolvik::test {

// The app's database files of one test in a folder of its own, gone with it.
struct ScratchDatabasesFolder
{
    ScratchDatabasesFolder() { setAppDatabasesPathForTesting(dir.filePath(QStringLiteral("db"))); }
    ~ScratchDatabasesFolder() { setAppDatabasesPathForTesting(QString()); }
    ScratchDatabasesFolder(const ScratchDatabasesFolder&) = delete;
    ScratchDatabasesFolder& operator=(const ScratchDatabasesFolder&) = delete;

    QTemporaryDir dir;
};

} // namespace tolvik::test

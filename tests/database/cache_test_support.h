#pragma once

#include "database/cache/app_databases_path.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik::test {

// Points appDatabasesPath() at a fresh, not yet existing folder per test.
class CacheFolderTest : public ::testing::Test
{
protected:
    CacheFolderTest() { setAppDatabasesPathForTesting(databasesFolder()); }
    ~CacheFolderTest() override { setAppDatabasesPathForTesting(QString()); }

    QString databasesFolder() const { return _dir.filePath(QStringLiteral("support/tolvik")); }

private:
    QTemporaryDir _dir;
};

} // namespace tolvik::test

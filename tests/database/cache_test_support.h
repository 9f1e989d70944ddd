#pragma once

#include "database/cache/app_databases_path.h"

#include <qcoro/qcorotask.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik::test {

// 1 when the call threw, 0 when it ended: a call of a helper that went ends either way.
template <typename T>
QCoro::Task<int> endedInThrow(QCoro::Task<T> work)
{
    try {
        co_await std::move(work);
    } catch (const std::exception&) {
        co_return 1;
    }
    co_return 0;
}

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

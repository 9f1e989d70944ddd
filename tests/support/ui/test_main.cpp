// Test main of the widget, screen and app programs: a QApplication.
#include "database/sqlite_db.h"
#include "support/left_requests_reporter.h"
#include "support/process_tokens.h"
#include "support/test_process.h"

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv)
{
    tolvik::test::TestProcess process(argc, argv);
    if (!process.ready())
        return 2;
    tolvik::test::reportLeftRequests();
    tolvik::test::hideProcessTokensAfterEachTest();
    QApplication app(argc, argv);
    tolvik::test::TestProcess::nameApplication();
    const int result = RUN_ALL_TESTS();
    // Databases kept by the process's caches end before the application does.
    tolvik::SqliteDb::shutdownAll();
    return result;
}

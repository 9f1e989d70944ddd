// Test main of the programs below the database (utils, core, models): a QGuiApplication.
#include "support/test_process.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

int main(int argc, char** argv)
{
    tolvik::test::TestProcess process(argc, argv);
    if (!process.ready())
        return 2;
    QGuiApplication app(argc, argv);
    tolvik::test::TestProcess::nameApplication();
    return RUN_ALL_TESTS();
}

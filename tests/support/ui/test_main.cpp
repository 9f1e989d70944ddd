// Test main of the widget, screen and app programs: a QApplication.
#include "support/test_process.h"

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv)
{
    tolvik::test::TestProcess process(argc, argv);
    if (!process.ready())
        return 2;
    QApplication app(argc, argv);
    tolvik::test::TestProcess::nameApplication();
    return RUN_ALL_TESTS();
}

#include "app_bootstrap/application.h"
#include "app_bootstrap/launch_options.h"
#include "app_bootstrap/startup_timing.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    tolvik::startup_timing::markMainEntered();
    // Screenshots render without a display.
    if (tolvik::LaunchOptions::wantsOffscreen(argc, argv))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tolvik"));
    QApplication::setDesktopFileName(QStringLiteral("tolvik"));

    QString error;
    const auto options = tolvik::LaunchOptions::parse(QApplication::arguments().mid(1), &error);
    if (!options) {
        std::fprintf(stderr, "tolvik: %s\n%s", qPrintable(error), qPrintable(tolvik::LaunchOptions::usage()));
        return 2;
    }
    tolvik::Application application(*options);
    return application.run();
}

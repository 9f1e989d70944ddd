#include "app_bootstrap/startup/launch_options.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

QStringList launchArgs(const char* line)
{
    return QString::fromLatin1(line).split(u' ', Qt::SkipEmptyParts);
}

TEST(LaunchOptions, ReadsEveryMode)
{
    QString error;
    auto run = LaunchOptions::parse({}, &error);
    ASSERT_TRUE(run);
    EXPECT_EQ(run->mode, LaunchOptions::Mode::Run);
    EXPECT_FALSE(run->dark);
    EXPECT_FALSE(run->firstFrameProbe);

    auto probe = LaunchOptions::parse(launchArgs("--first-frame-probe --dark"), &error);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->mode, LaunchOptions::Mode::Run);
    EXPECT_TRUE(probe->firstFrameProbe);
    EXPECT_TRUE(probe->dark);
    EXPECT_FALSE(probe->idleProbe);

    auto idle = LaunchOptions::parse(launchArgs("--idle-probe"), &error);
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->mode, LaunchOptions::Mode::Run);
    EXPECT_TRUE(idle->idleProbe);
    EXPECT_FALSE(idle->firstFrameProbe);

    auto shot = LaunchOptions::parse(launchArgs("--width 900 --screenshot main_window out/a.png --dark --height 600"), &error);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->mode, LaunchOptions::Mode::Screenshot);
    EXPECT_EQ(shot->screen, QStringLiteral("main_window"));
    EXPECT_EQ(shot->outputPath, QStringLiteral("out/a.png"));
    EXPECT_TRUE(shot->dark);
    EXPECT_EQ(shot->width, 900);
    EXPECT_EQ(shot->height, 600);

    auto list = LaunchOptions::parse(launchArgs("--list-screens"), &error);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->mode, LaunchOptions::Mode::ListScreens);

    auto help = LaunchOptions::parse(launchArgs("--dark --help --bogus"), &error);
    ASSERT_TRUE(help);
    EXPECT_EQ(help->mode, LaunchOptions::Mode::Help);
}

TEST(LaunchOptions, RejectsBadCommandLines)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"--bogus", "unknown argument: --bogus"},
        {"stray", "unknown argument: stray"},
        {"--screenshot", "--screenshot needs"},
        {"--screenshot main_window", "--screenshot needs"},
        {"--screenshot main_window --dark", "--screenshot needs"},
        {"--screenshot a a.png --screenshot b b.png", "given twice"},
        {"--screenshot a a.png --width", "--width needs"},
        {"--screenshot a a.png --width 0", "--width needs"},
        {"--screenshot a a.png --width -5", "--width needs"},
        {"--screenshot a a.png --height 12x", "--height needs"},
        {"--screenshot a a.png --height 100000", "--height needs"},
        {"--width 800", "apply to --screenshot only"},
        {"--screenshot a a.png --list-screens", "exclude each other"},
        {"--first-frame-probe --list-screens", "normal start only"},
        {"--idle-probe --screenshot a a.png", "normal start only"},
        {"--idle-probe --first-frame-probe", "exclude each other"},
    };
    for (const auto& [line, expected] : cases) {
        QString error;
        EXPECT_FALSE(LaunchOptions::parse(launchArgs(line), &error)) << line;
        EXPECT_TRUE(error.contains(QString::fromLatin1(expected))) << line << " -> " << error.toStdString();
    }
}

TEST(LaunchOptions, ShareTakesEverythingAfterIt)
{
    QString error;
    // As the share desktop entry's "Exec=tolvik --share %F" passes two files.
    auto files = LaunchOptions::parse({QStringLiteral("--share"), QStringLiteral("/tmp/a b.png"),
                                       QStringLiteral("--dark"), QStringLiteral("tolvik://task/t1")},
                                      &error);
    ASSERT_TRUE(files) << error.toStdString();
    EXPECT_EQ(files->mode, LaunchOptions::Mode::Run);
    EXPECT_EQ(files->share, (QStringList{QStringLiteral("/tmp/a b.png"), QStringLiteral("--dark"),
                                         QStringLiteral("tolvik://task/t1")}));
    EXPECT_FALSE(files->dark);
    EXPECT_TRUE(files->links.isEmpty());

    auto withLink = LaunchOptions::parse({QStringLiteral("tolvik://task/t1"), QStringLiteral("--share"),
                                          QStringLiteral("hello world")},
                                         &error);
    ASSERT_TRUE(withLink);
    EXPECT_EQ(withLink->links, QStringList{QStringLiteral("tolvik://task/t1")});
    EXPECT_EQ(withLink->share, QStringList{QStringLiteral("hello world")});

    EXPECT_FALSE(LaunchOptions::parse({QStringLiteral("--share")}, &error));
    EXPECT_EQ(error, QStringLiteral("--share needs a file or text"));
    EXPECT_FALSE(LaunchOptions::parse({QStringLiteral("--list-screens"), QStringLiteral("--share"), QStringLiteral("x")},
                                      &error));
    EXPECT_EQ(error, QStringLiteral("--share applies to a normal start only"));
}

TEST(LaunchOptions, OnlyScreenshotsAndListingsForceOffscreen)
{
    auto wants = [](std::vector<const char*> args) {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("tolvik"));
        for (const char* a : args)
            argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        return LaunchOptions::wantsOffscreen(static_cast<int>(argv.size() - 1), argv.data());
    };
    EXPECT_TRUE(wants({"--screenshot", "main_window", "a.png"}));
    EXPECT_TRUE(wants({"--list-screens"}));
    EXPECT_FALSE(wants({}));
    EXPECT_FALSE(wants({"--dark", "--first-frame-probe"}));
}

} // namespace
} // namespace tolvik

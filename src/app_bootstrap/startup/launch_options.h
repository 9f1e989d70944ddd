#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// What the command line asked the tolvik program to do.
struct LaunchOptions
{
    enum class Mode { Run, Screenshot, ListScreens, Help, SubWindow };

    Mode mode = Mode::Run;
    bool dark = false;
    // Run: print the time of the main window's first frame, then quit.
    bool firstFrameProbe = false;
    // Run: once the first page has settled, print how often the main thread
    // woke in 10 s of nothing happening, then quit.
    bool idleProbe = false;
    // Screenshot: which screen, where to, and an optional size (0 = the screen's own).
    QString screen;
    QString outputPath;
    int width = 0;
    int height = 0;
    // Run: links to open ("tolvik://...", product web addresses), as the
    // desktop entry passes them.
    QStringList links;
    // Run: "--share" and everything after it, file paths or text to share
    // into a chat (the desktop entry's "Open with" passes its files so).
    QStringList share;
    // Run: "--open-chat <id>", a chat to open (the running app's if there is one).
    std::optional<QString> openChat;
    // SubWindow: the whole argument list ("multi_window", window id, role).
    QStringList subWindowArgs;

    // Parses the arguments after the program name. On failure returns nothing
    // and says why in `error`.
    static std::optional<LaunchOptions> parse(const QStringList& arguments, QString* error);
    // Whether argv asks for a mode that renders offscreen; checked before the
    // QApplication exists.
    static bool wantsOffscreen(int argc, char** argv);
    static QString usage();
};

// A chat id as the command line and the instance socket take it: 1 to 200 of
// letters, digits, "_", "-", "." and ":".
bool isOpenChatId(const QString& id);

} // namespace tolvik

#include "app_bootstrap/startup/launch_options.h"

#include "app_bootstrap/startup/incoming_links.h"

#include <QRegularExpression>

#include <cstring>

namespace tolvik {
namespace {

constexpr int kLaunchMaxSide = 8192;
// Arguments are echoed in errors, but never at any length.
constexpr qsizetype kLaunchMaxEcho = 200;

QString launchOptionsEcho(const QString& arg)
{
    QString shown;
    for (const QChar c : arg.left(kLaunchMaxEcho))
        shown += c.isPrint() ? c : QChar(u'?');
    if (arg.size() > kLaunchMaxEcho)
        shown += QStringLiteral("...");
    return shown;
}

// Text in the form "scheme:..." that is not an option: meant as a link.
bool launchOptionsLooksLikeLink(const QString& arg)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return scheme.match(arg).hasMatch();
}

} // namespace

QString LaunchOptions::usage()
{
    return QStringLiteral(
        "Usage: tolvik [--dark] [--first-frame-probe | --idle-probe] [link...]\n"
        "       tolvik --screenshot <screen> <out.png> [--dark] [--width N] [--height N]\n"
        "       tolvik --list-screens\n"
        "       tolvik [link...] --share <file...|text>\n"
        "       tolvik --open-chat <chat id>\n");
}

bool isOpenChatId(const QString& id)
{
    if (id.isEmpty() || id.size() > 200)
        return false;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_'
                        || u == u'-' || u == u'.' || u == u':';
        if (!ok)
            return false;
    }
    return true;
}

bool LaunchOptions::wantsOffscreen(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screenshot") == 0 || std::strcmp(argv[i], "--list-screens") == 0)
            return true;
    }
    return false;
}

std::optional<LaunchOptions> LaunchOptions::parse(const QStringList& arguments, QString* error)
{
    LaunchOptions options;
    auto fail = [error](const QString& why) -> std::optional<LaunchOptions> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    auto readSide = [&arguments](qsizetype& i, int* out) {
        if (i + 1 >= arguments.size())
            return false;
        bool ok = false;
        const int value = arguments[++i].toInt(&ok);
        if (!ok || value <= 0 || value > kLaunchMaxSide)
            return false;
        *out = value;
        return true;
    };

    // A tracker sub-window: the arguments belong to its entry alone.
    if (!arguments.isEmpty() && arguments.first() == u"multi_window") {
        options.mode = Mode::SubWindow;
        options.subWindowArgs = arguments;
        return options;
    }

    bool screenshot = false;
    bool list = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == u"--dark") {
            options.dark = true;
        } else if (arg == u"--first-frame-probe") {
            options.firstFrameProbe = true;
        } else if (arg == u"--idle-probe") {
            options.idleProbe = true;
        } else if (arg == u"--list-screens") {
            list = true;
        } else if (arg == u"--help" || arg == u"-h") {
            options.mode = Mode::Help;
            return options;
        } else if (arg == u"--screenshot") {
            if (screenshot)
                return fail(QStringLiteral("--screenshot given twice"));
            if (i + 2 >= arguments.size() || arguments[i + 1].startsWith(u"--") || arguments[i + 2].startsWith(u"--"))
                return fail(QStringLiteral("--screenshot needs <screen> <out.png>"));
            screenshot = true;
            options.screen = arguments[++i];
            options.outputPath = arguments[++i];
        } else if (arg == u"--width") {
            if (!readSide(i, &options.width))
                return fail(QStringLiteral("--width needs a number from 1 to %1").arg(kLaunchMaxSide));
        } else if (arg == u"--height") {
            if (!readSide(i, &options.height))
                return fail(QStringLiteral("--height needs a number from 1 to %1").arg(kLaunchMaxSide));
        } else if (arg == u"--open-chat") {
            if (i + 1 >= arguments.size() || !isOpenChatId(arguments[i + 1]))
                return fail(QStringLiteral("--open-chat needs a chat id"));
            options.openChat = arguments[++i];
        } else if (arg == u"--share") {
            if (i + 1 >= arguments.size())
                return fail(QStringLiteral("--share needs a file or text"));
            options.share = arguments.mid(i + 1);
            break;
        } else if (isIncomingLink(arg)) {
            options.links.append(arg);
        } else if (launchOptionsLooksLikeLink(arg)) {
            return fail(QStringLiteral("invalid link: %1").arg(launchOptionsEcho(arg)));
        } else {
            return fail(QStringLiteral("unknown argument: %1").arg(launchOptionsEcho(arg)));
        }
    }

    if (screenshot && list)
        return fail(QStringLiteral("--screenshot and --list-screens exclude each other"));
    if ((options.width || options.height) && !screenshot)
        return fail(QStringLiteral("--width and --height apply to --screenshot only"));
    if (options.firstFrameProbe && (screenshot || list))
        return fail(QStringLiteral("--first-frame-probe applies to a normal start only"));
    if (options.idleProbe && (screenshot || list))
        return fail(QStringLiteral("--idle-probe applies to a normal start only"));
    if (options.idleProbe && options.firstFrameProbe)
        return fail(QStringLiteral("--first-frame-probe and --idle-probe exclude each other"));
    if (!options.links.isEmpty() && (screenshot || list))
        return fail(QStringLiteral("links apply to a normal start only"));
    if (!options.share.isEmpty() && (screenshot || list || options.firstFrameProbe || options.idleProbe))
        return fail(QStringLiteral("--share applies to a normal start only"));
    if (screenshot)
        options.mode = Mode::Screenshot;
    else if (list)
        options.mode = Mode::ListScreens;
    return options;
}

} // namespace tolvik

#include "core/config/ascii_art.h"

#include <initializer_list>

namespace tolvik {
namespace {

const QString kAsciiArtClosingLine = QStringLiteral("  ");

QString asciiArtFrame(std::initializer_list<const char*> lines)
{
    QString frame;
    for (const char* line : lines)
        frame += QLatin1String(line) + QLatin1Char('\n');
    return frame + kAsciiArtClosingLine;
}

const char* const kWendoFirstLines[] = {
    "* . * . * . * . *",
    "    .-------.",
    "   (  ^   ^  )",
    "  --|   u   |--",
    "    |_______|",
    "   (_________)",
};

QString wendoDrawnLinesForArt()
{
    QString lines;
    for (const char* line : kWendoFirstLines)
        lines += QLatin1String(line) + QLatin1Char('\n');
    return lines;
}

// The assistant standing free closes the hatching and opens the idle loop.
QString wendoFirstFrameForArt()
{
    return wendoDrawnLinesForArt() + kAsciiArtClosingLine;
}

} // namespace

const QStringList& AsciiArt::egg_sequence()
{
    static const QStringList frames = {
        asciiArtFrame({"      .---.", "    /       \\", "   |         |", "   |   ~~~   |", "   |         |", "    \\       /", "  _____'---'_____"}),
        asciiArtFrame({"   *  .^v^.  *", "    /       \\", "   |         |", "   |   ~~~   |", "   |         |", "    \\       /", "  *   '---'   . *"}),
        asciiArtFrame({"  *  .*^v^*.  *", " *  / * * * \\ *", "   |* * * * *|", "*  | * ~~~ * |  *", "   |* * * * *|", " *  \\ * * * / *", "   * '-----' *"}),
    };
    return frames;
}

const QStringList& AsciiArt::hatching_sequence()
{
    static const QStringList frames = {
        asciiArtFrame({"      .^v^.", "    /   /   \\", "   |   /     |", "   |   ~~~   |", "   |         |", "    \\       /", "  ____'---'____ *"}),
        asciiArtFrame({"     .^v  ^.", "    / / \\   \\", "   | /   \\   |", "   |    \\ ~  |", "   |   /     |", "    \\       /", "  *   '---'   * ."}),
        asciiArtFrame({"    .^v    ^v.", "   /  /  o  \\  \\", "   | /       \\ |", "   |    \\ ~ /  |", "   |   /       |", "    \\         /", " *   '-----'   * ."}),
        asciiArtFrame({"  \\  .-------.  /", "   \\(  o   o  )/", " *  -|   u   |-   *", "   _/|_______|\\_", "  \\   '-----'   /", "*  '-----------'    *"}),
        wendoFirstFrameForArt(),
    };
    return frames;
}

const QStringList& AsciiArt::wendo_idle()
{
    static const QStringList frames = {
        wendoFirstFrameForArt(),
        asciiArtFrame({"* . * . * . * . *", "    .-------.", "   (  -   -  )", "  --|   u   |--", "    |_______|", "   (_________)"}),
        wendoFirstFrameForArt(),
        asciiArtFrame({"* . * . * . * . *", "    .-------.  \\o", "   (  ^   ^  )  /", "  --|   u   |--'", "    |_______|", "   (_________)"}),
    };
    return frames;
}

const QStringList& AsciiArt::zimo_formation()
{
    static const QStringList frames = {
        asciiArtFrame({"  .     *        .    *     .", "      .     .  *      .", " *      .        .        *   .", "    .      *   .     .", "  *    .       .    *    .", "     .    *        .     *", ".      .     *   .     .   *"}),
        asciiArtFrame({"    .   *     .    *   .", "  *    .   .     *    .     *", "     .   *   .  *  .", "  .   *    .   .   *   .", "    *   .  *   .  *    .", "  .    *    .    .    *  .", "     .    .   *   .    ."}),
        asciiArtFrame({"", "", "       /\\      *", "      /  \\", "     /    \\", "    /      \\", "   /________\\", "", "", ""}),
        asciiArtFrame({"", "", "        /\\       *", "       /  \\", "      / /\\ \\", "     /  ..  \\", "    /        \\", "   /__________\\", ""}),
        asciiArtFrame({"        /\\", "       /  \\", "      / /\\ \\", "     / /..\\ \\", "    /  ----  \\", "   /          \\", "  /____________\\   *", "     |______|"}),
        asciiArtFrame({"         /\\", "        /  \\", "       / /\\ \\", "      / /..\\ \\", "     / / ** \\ \\", "    /  ------  \\", "   /            \\", "  /______________\\", "  |==============|   *", "      .------.", "      | Zimo |", "      '------'"}),
    };
    return frames;
}
QString AsciiArt::namedWendo(const QString& name)
{
    return wendoDrawnLinesForArt() + QStringLiteral("      ~ ") + name + QStringLiteral(" ~\n") + kAsciiArtClosingLine;
}

} // namespace tolvik

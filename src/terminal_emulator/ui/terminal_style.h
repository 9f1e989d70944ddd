#pragma once

#include <QString>
#include <QStringList>

namespace tolvik::term {

enum class TerminalCursorType { block, underline, verticalBar };

// The text style of a terminal: size in pixels, line height as a factor of it, and the families
// tried in order (the first that has a glyph draws it).
struct TerminalStyle
{
    double fontSize = 13;
    double height = 1.2;
    QString fontFamily = QStringLiteral("monospace");
    QStringList fontFamilyFallback = defaultFallback();

    bool operator==(const TerminalStyle&) const = default;

    static QStringList defaultFallback()
    {
        return {QStringLiteral("Menlo"), QStringLiteral("Monaco"), QStringLiteral("Consolas"),
                QStringLiteral("Liberation Mono"), QStringLiteral("Courier New"), QStringLiteral("Noto Sans Mono CJK SC"),
                QStringLiteral("Noto Sans Mono CJK TC"), QStringLiteral("Noto Sans Mono CJK KR"),
                QStringLiteral("Noto Sans Mono CJK JP"), QStringLiteral("Noto Sans Mono CJK HK"),
                QStringLiteral("Noto Color Emoji"), QStringLiteral("Noto Sans Symbols"), QStringLiteral("monospace"),
                QStringLiteral("sans-serif")};
    }
};

} // namespace tolvik::term

#include "core/computers/terminal_output_filter.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

QString outputFilterEsc(const char* rest)
{
    return QChar(0x1b) + QString::fromUtf8(rest);
}

TEST(TerminalOutputFilter, HoldsSplitSequencesUntilTheyComplete)
{
    TerminalOutputFilter filter;
    EXPECT_EQ(filter(QStringLiteral("hello")), QStringLiteral("hello"));
    EXPECT_EQ(filter(QStringLiteral("red ") + outputFilterEsc("[3")), QStringLiteral("red "));
    EXPECT_EQ(filter(QStringLiteral("1mX")), outputFilterEsc("[31mX"));

    // A held introducer that does not go on passes as plain text.
    EXPECT_EQ(filter(QStringLiteral("a") + outputFilterEsc("Ptm")), QStringLiteral("a"));
    EXPECT_EQ(filter(QStringLiteral("x")), outputFilterEsc("Ptmx"));

    // A lone ESC at the end is held; followed by "7" it passes as ESC 7.
    EXPECT_EQ(filter(outputFilterEsc("")), QString());
    EXPECT_EQ(filter(QStringLiteral("7")), outputFilterEsc("7"));

    // Past its hold limit an unterminated CSI passes unchanged instead of being held forever.
    const QString longCsi = outputFilterEsc("[") + QString(70, QChar(u'1'));
    EXPECT_EQ(filter(longCsi), longCsi);
    EXPECT_EQ(filter(QStringLiteral("z")), QStringLiteral("z"));
}

TEST(TerminalOutputFilter, DropsPrivateMarkerSgrOnly)
{
    const std::vector<std::pair<QString, QString>> cases{
        {outputFilterEsc("[>4;2mA"), QStringLiteral("A")},
        {outputFilterEsc("[?1mB"), QStringLiteral("B")},
        {outputFilterEsc("[<mC"), QStringLiteral("C")},
        {outputFilterEsc("[?25l"), outputFilterEsc("[?25l")},
        {outputFilterEsc("[1;31mD"), outputFilterEsc("[1;31mD")},
        {outputFilterEsc("[>c"), outputFilterEsc("[>c")},
    };
    for (const auto& [in, out] : cases) {
        SCOPED_TRACE(in.mid(1).toStdString());
        TerminalOutputFilter filter;
        EXPECT_EQ(filter(in), out);
    }
}

TEST(TerminalOutputFilter, UnwrapsOnlyClipboardImageAndSixelPassthrough)
{
    const QString base64 = QStringLiteral("aGk=");
    const QString osc52 = outputFilterEsc("]52;c;") + base64 + QChar(7);
    const QString sixel = outputFilterEsc("P0;1q#0~-") + outputFilterEsc("\\");
    const std::vector<std::pair<QString, QString>> cases{
        // Inner ESCs are doubled inside the passthrough.
        {outputFilterEsc("Ptmux;") + outputFilterEsc("") + outputFilterEsc("]52;c;") + base64 + QChar(7) + outputFilterEsc("\\") + QStringLiteral("after"),
         osc52 + QStringLiteral("after")},
        {outputFilterEsc("Ptmux;") + outputFilterEsc("") + outputFilterEsc("]0;title") + QChar(7) + outputFilterEsc("\\") + QStringLiteral("after"),
         QStringLiteral("after")},
        {outputFilterEsc("Ptmux;") + outputFilterEsc("") + outputFilterEsc("P0;1q#0~-") + outputFilterEsc("") + outputFilterEsc("\\") + outputFilterEsc("\\"), sixel},
        // An OSC 1337 without its BEL is malformed: dropped.
        {outputFilterEsc("Ptmux;") + outputFilterEsc("") + outputFilterEsc("]1337;File=:AA") + outputFilterEsc("\\") + QStringLiteral("x"), QStringLiteral("x")},
    };
    for (const auto& [in, out] : cases) {
        TerminalOutputFilter filter;
        EXPECT_EQ(filter(in), out);
    }

    // Split anywhere, the passthrough is held and unwrapped once whole.
    const QString whole = cases[0].first;
    for (qsizetype cut = 1; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        TerminalOutputFilter filter;
        // The halves in order: the operands of + may be evaluated either way round.
        const QString first = filter(whole.left(cut));
        EXPECT_EQ(first + filter(whole.mid(cut)), cases[0].second);
    }
}

TEST(TerminalOutputFilter, RecognisesQueryAnswers)
{
    const std::vector<std::pair<QString, bool>> cases{
        {outputFilterEsc("[12;40R"), true},
        {outputFilterEsc("[?62;22c"), true},
        {outputFilterEsc("[12;40R") + outputFilterEsc("[?62;22c"), true},
        {outputFilterEsc("[?2026;2$y"), true},
        {outputFilterEsc("[0n"), true},
        {outputFilterEsc("P>|term 1") + outputFilterEsc("\\"), true},
        {outputFilterEsc("]11;rgb:0000/0000/0000") + QChar(7), true},
        {QStringLiteral("ls"), false},
        {outputFilterEsc("[A"), false},
        {outputFilterEsc("[12;40R") + QStringLiteral("x"), false},
        {QString(), false},
    };
    for (const auto& [text, answer] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(isQueryAnswer(text), answer);
    }
}

TEST(TerminalOutputFilter, Osc52CopyTextDecodesOrGivesNone)
{
    const QString text = QStringLiteral("grüße 漢");
    const QString standard = QString::fromLatin1(text.toUtf8().toBase64());
    EXPECT_EQ(osc52CopyText(QStringLiteral("52"), {QStringLiteral("c"), standard}), text);
    // The URL-safe alphabet works as well: 0xfb 0xff encodes as "-_8=".
    EXPECT_EQ(osc52CopyText(QStringLiteral("52"), {QStringLiteral("c"), QStringLiteral("-_8=")}),
              QString(2, QChar(0xFFFD)));
    // Bytes that are not UTF-8 become replacement characters, never an error.
    EXPECT_EQ(osc52CopyText(QStringLiteral("52"), {QStringLiteral("c"), QStringLiteral("/w==")}),
              QString(QChar(0xFFFD)));
    for (const QStringList& args : {QStringList{QStringLiteral("c"), QStringLiteral("?")},
                                    QStringList{QStringLiteral("c"), QString()}, QStringList{QStringLiteral("c")},
                                    QStringList{QStringLiteral("c"), QStringLiteral("*not base64*")}}) {
        SCOPED_TRACE(args.join(u',').toStdString());
        EXPECT_EQ(osc52CopyText(QStringLiteral("52"), args), std::nullopt);
    }
    EXPECT_EQ(osc52CopyText(QStringLiteral("0"), {QStringLiteral("c"), standard}), std::nullopt);
}

} // namespace
} // namespace tolvik

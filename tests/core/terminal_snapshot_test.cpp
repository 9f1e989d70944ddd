#include "core/computers/terminal_snapshot.h"

#include "support/fakes/fake_clock.h"

#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/buffer/buffer_line.h"
#include "terminal_emulator/core/terminal.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace tolvik {
namespace {

using term::Terminal;

QString seq(const char* rest)
{
    return QChar(0x1b) + QString::fromUtf8(rest);
}

struct SnapshotRig
{
    std::unique_ptr<Terminal> make(int columns = 80, int rows = 24)
    {
        term::TerminalOptions options;
        options.scheduler = &clock;
        options.maxLines = 500;
        auto terminal = std::make_unique<Terminal>(std::move(options));
        terminal->resize(columns, rows);
        return terminal;
    }
    test::FakeClock clock;
};

// The cells as the reader sees them: an empty cell and a space read alike.
void expectSameScreens(const term::Buffer& a, const term::Buffer& b, bool cursor = true)
{
    ASSERT_EQ(a.height(), b.height());
    if (cursor) {
        EXPECT_EQ(a.cursorX(), b.cursorX());
        EXPECT_EQ(a.cursorY(), b.cursorY());
    }
    for (int i = 0; i < a.height(); ++i) {
        const term::BufferLine& la = a.lines()[i];
        const term::BufferLine& lb = b.lines()[i];
        ASSERT_EQ(la.isWrapped, lb.isWrapped) << "line " << i;
        const int n = std::max(la.getTrimmedLength(), lb.getTrimmedLength());
        for (int x = 0; x < n; ++x) {
            const term::CellData ca = la.cell(x);
            const term::CellData cb = lb.cell(x);
            const auto shown = [](char32_t c) { return c == 0 ? U' ' : c; };
            ASSERT_EQ(shown(ca.codePoint()), shown(cb.codePoint())) << "line " << i << " column " << x;
            ASSERT_EQ(ca.foreground, cb.foreground) << "line " << i << " column " << x;
            ASSERT_EQ(ca.background, cb.background) << "line " << i << " column " << x;
            ASSERT_EQ(ca.attrs, cb.attrs) << "line " << i << " column " << x;
            ASSERT_EQ(la.getCombining(x), lb.getCombining(x)) << "line " << i << " column " << x;
        }
    }
}

TEST(TerminalSnapshot, FreshAndSimpleScreens)
{
    SnapshotRig rig;
    auto fresh = rig.make();
    QString expected;
    for (int i = 0; i < 23; ++i)
        expected += QStringLiteral("\r\n");
    EXPECT_EQ(serializeTerminal(*fresh), expected + seq("[0m") + seq("[1;1H"));

    auto styled = rig.make(10, 2);
    styled->write(QStringLiteral("ab") + seq("[1;31mc") + seq("[0;38;5;208;48;2;10;20;30md"));
    EXPECT_EQ(serializeTerminal(*styled), seq("[0m") + QStringLiteral("ab") + seq("[0;1;31m") + QStringLiteral("c")
                                              + seq("[0;38;5;208;48;2;10;20;30m") + QStringLiteral("d") + seq("[0m")
                                              + QStringLiteral("\r\n") + seq("[0m") + seq("[1;5H"));

    auto wrapped = rig.make(4, 2);
    wrapped->write(QStringLiteral("abcdef") + seq("[?25l") + seq("[?2004h") + seq("[?1h") + seq("=") + seq("[?1004h")
                   + seq("[?1002h") + seq("[?1006h"));
    EXPECT_EQ(serializeTerminal(*wrapped), seq("[0m") + QStringLiteral("abcd") + seq("[0m") + seq("[0m")
                                               + QStringLiteral("ef") + seq("[0m") + seq("[0m") + seq("[2;3H")
                                               + seq("[?25l") + seq("[?2004h") + seq("[?1h") + seq("=")
                                               + seq("[?1004h") + seq("[?1002h") + seq("[?1006h"));
}

TEST(TerminalSnapshot, WideTailsAndLoneAccentsKeepTheirCells)
{
    SnapshotRig rig;
    auto wide = rig.make(10, 1);
    wide->write(QString(QChar(0x4E00)) + QStringLiteral("z") + seq("[2Gx"));
    const QString text = serializeTerminal(*wide);
    EXPECT_TRUE(text.contains(QString(QChar(0x4E00)) + seq("[2Gx"))) << text.toStdString();

    auto accent = rig.make(10, 1);
    accent->write(QStringLiteral("e") + seq("[5G") + seq("[1G") + seq("[2G") + QChar(0x0301));
    auto replay = rig.make(10, 1);
    replay->write(serializeTerminal(*accent));
    expectSameScreens(accent->mainBuffer(), replay->mainBuffer());
}

TEST(TerminalSnapshot, AlternateScreenFollowsTheMainOne)
{
    SnapshotRig rig;
    auto t = rig.make(20, 3);
    t->write(QStringLiteral("main") + seq("[?1049h") + seq("[2;3Halt"));
    const QString text = serializeTerminal(*t);
    const QString switchTo = seq("[?1049h") + seq("[H") + seq("[2J");
    ASSERT_TRUE(text.contains(switchTo));
    EXPECT_TRUE(text.left(text.indexOf(switchTo)).contains(QStringLiteral("main")));
    EXPECT_TRUE(text.endsWith(seq("[0m") + seq("[2;6H")));

    auto replay = rig.make(20, 3);
    replay->write(text);
    ASSERT_TRUE(replay->isUsingAltBuffer());
    expectSameScreens(t->altBuffer(), replay->altBuffer());
    // The main screen's cursor is not part of the snapshot while the alternate one shows.
    expectSameScreens(t->mainBuffer(), replay->mainBuffer(), false);
}

TEST(TerminalSnapshot, GeneratedScreensReplayToTheSameCells)
{
    std::mt19937 random(105);
    const QStringList pieces{
        QStringLiteral("word "), QStringLiteral("x"), QString(QChar(0x4E00)), QString(QChar(0xFF21)),
        QStringLiteral("e") + QChar(0x0301), QStringLiteral("\r\n"), seq("[1m"), seq("[3;4m"), seq("[31m"),
        seq("[92;44m"), seq("[38;5;200m"), seq("[48;2;1;2;3m"), seq("[0m"), seq("[7;9m"), QStringLiteral("\u00e9\u00e8"),
    };
    SnapshotRig rig;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const int columns = 5 + int(random() % 40);
        const int rows = 1 + int(random() % 10);
        auto source = rig.make(columns, rows);
        QString stream;
        for (int k = 0, n = int(random() % 300); k < n; ++k)
            stream += pieces[int(random() % pieces.size())];
        source->write(stream);
        auto replay = rig.make(columns, rows);
        replay->write(serializeTerminal(*source));
        expectSameScreens(source->mainBuffer(), replay->mainBuffer());
    }
}

TEST(TerminalSnapshot, EndsCleanlyOnlyOutsideCharactersAndSequences)
{
    const std::vector<std::pair<QByteArray, bool>> cases{
        {QByteArray("ls\r\n"), true},
        {QByteArray(), true},
        {QByteArray("a\xE4"), false},
        {QByteArray("a\xE4\xB8"), false},
        {QByteArray("a\xE4\xB8\x80"), true},
        {QByteArray("a\xF0\x9F\x98"), false},
        {QByteArray("\x1b[12;3"), false},
        {QByteArray("\x1b[12;3m"), true},
        {QByteArray("\x1b]0;title"), false},
        {QByteArray("\x1b]0;title\x07"), true},
        {QByteArray("\x1b" "7"), true},
        {QByteArray("\x1b("), false},
        {QByteArray("\x1b(B"), true},
        {QByteArray("x\x1b"), false},
        {QByteArray("\x1b\\"), true},
    };
    for (const auto& [bytes, clean] : cases) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        EXPECT_EQ(endsCleanly(bytes), clean);
    }
}

} // namespace
} // namespace tolvik

#include "terminal/terminal_shell.h"

#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace tolvik::devbackend {
namespace {

// A real shell under a pseudo-terminal: a paste far larger than the terminal's buffer reaches
// the program whole and in order, its end included, and the writes never block.
TEST(TerminalShells, APasteLargerThanTheTerminalBufferArrivesWholeAndInOrder)
{
    QByteArray seen;
    bool exited = false;
    TerminalShells shells([&seen](const QString&, const QByteArray& bytes) { seen += bytes; },
                          [&exited](const QString&, int) { exited = true; });
    QString why;
    ASSERT_TRUE(shells.start(QStringLiteral("e1"), 80, 24, &why)) << why.toStdString();
    // Raw and silent, so the line discipline neither cuts long lines nor echoes the paste.
    shells.write(QStringLiteral("e1"), "stty raw -echo; echo READ''Y; head -c 102400 > got; wc -c < got; tail -c 12 got; "
                                       "echo; echo FIRST; head -c 10 got; echo; echo DO''NE\n");
    ASSERT_TRUE(test::pumpUntil([&] { return seen.contains("READY"); }, 20000)) << seen.toStdString();
    QByteArray paste;
    for (int line = 0; paste.size() < 102400 - 12; ++line)
        paste += QByteArray::number(line).rightJustified(8, '0') + " the pasted text goes on and on\n";
    paste.truncate(102400 - 12);
    paste += "END-OF-PASTE";
    shells.write(QStringLiteral("e1"), paste.left(50000));
    shells.write(QStringLiteral("e1"), paste.mid(50000));
    ASSERT_TRUE(test::pumpUntil([&] { return seen.contains("DONE"); }, 30000)) << seen.right(400).toStdString();
    const QByteArray tail = seen.mid(seen.indexOf("READY"));
    EXPECT_TRUE(tail.contains("102400")) << tail.toStdString();
    EXPECT_TRUE(tail.contains("END-OF-PASTE")) << tail.toStdString();
    EXPECT_TRUE(tail.contains("FIRST\r\n00000000 t") || tail.contains("FIRST\n00000000 t")) << tail.toStdString();
    EXPECT_FALSE(exited);
    shells.stop(QStringLiteral("e1"));
}

} // namespace
} // namespace tolvik::devbackend

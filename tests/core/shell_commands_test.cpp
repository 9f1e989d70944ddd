#include "core/computers/shell_commands.h"

#include "support/fakes/fake_clock.h"

#include "terminal_emulator/core/buffer/cell_anchor.h"
#include "terminal_emulator/core/terminal.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

QString osc(const char* body)
{
    return QChar(0x1b) + QStringLiteral("]133;") + QString::fromUtf8(body) + QChar(7);
}

// A terminal whose private OSCs go to the command list, as the session wires them.
struct MarksRig
{
    explicit MarksRig(int maxLines = 5000)
    {
        term::TerminalOptions options;
        options.scheduler = &clock;
        options.maxLines = maxLines;
        options.onPrivateOSC = [this](const QString& code, const QStringList& args) {
            commands.onOsc(*terminal, code, args);
        };
        terminal = std::make_unique<term::Terminal>(std::move(options));
        commands.addListener([this] { ++notified; });
    }
    void write(const QString& text) { terminal->write(text); }

    test::FakeClock clock;
    ShellCommands commands;
    std::unique_ptr<term::Terminal> terminal;
    int notified = 0;
};

TEST(ShellMarks, ParseTheThreeKinds)
{
    const auto output = [](const QStringList& args) {
        const std::optional<ShellMark> mark = parseShellMark(QStringLiteral("133"), args);
        return mark ? std::get<OutputMark>(*mark).commandLine : std::optional<QString>(QStringLiteral("<none>"));
    };
    EXPECT_EQ(output({"C"}), std::nullopt);
    EXPECT_EQ(output({"C", "x=1", "cmdline_url=ls%20-la"}), QStringLiteral("ls -la"));
    EXPECT_EQ(output({"C", "cmdline_url="}), std::nullopt);
    EXPECT_EQ(output({"C", "cmdline_url=%E2%9C%93"}), QStringLiteral("\u2713"));
    EXPECT_EQ(output({"C", "cmdline_url=100%"}), QStringLiteral("100%")); // bad encoding: as written
    EXPECT_EQ(output({"C", "cmdline_url=%FF"}), QStringLiteral("%FF"));   // not UTF-8: as written

    const auto exit = [](const QStringList& args) { return std::get<EndMark>(*parseShellMark("133", args)).exitCode; };
    EXPECT_EQ(exit({"D", "0"}), 0);
    EXPECT_EQ(exit({"D", "127"}), 127);
    EXPECT_EQ(exit({"D"}), std::nullopt);
    EXPECT_EQ(exit({"D", "x"}), std::nullopt);

    EXPECT_TRUE(std::holds_alternative<PromptMark>(*parseShellMark("133", {"A"})));
    EXPECT_EQ(parseShellMark("133", {"B"}), std::nullopt);
    EXPECT_EQ(parseShellMark("133", {}), std::nullopt);
    EXPECT_EQ(parseShellMark("7", {"A"}), std::nullopt);
}

TEST(ShellMarks, CommandsFollowPromptOutputAndEnd)
{
    MarksRig rig;
    rig.write(osc("A") + QStringLiteral("$ ls\r\n") + osc("C;cmdline_url=ls") + QStringLiteral("a\r\nb\r\n") + osc("D;0"));
    rig.write(osc("A") + QStringLiteral("$ cat\r\n") + osc("C") + QStringLiteral("running\r\n"));
    EXPECT_EQ(rig.notified, 3);
    const std::vector<const ShellCommand*> all = rig.commands.all();
    ASSERT_EQ(all.size(), 2U);
    EXPECT_EQ(all[0]->commandLine, QStringLiteral("ls"));
    EXPECT_EQ(all[0]->exitCode, 0);
    EXPECT_EQ(all[0]->promptAnchor->y(), 0);
    EXPECT_EQ(all[0]->outputAnchor->y(), 1);
    ASSERT_TRUE(all[0]->endAnchor);
    EXPECT_EQ(all[0]->endAnchor->offset(), (term::CellOffset{0, 3}));
    // Ended at column 0: the output stops at the row above.
    EXPECT_EQ(ShellCommands::outputOf(*rig.terminal, *all[0]), QStringLiteral("a\nb"));
    // Still running: the output runs to the end of the buffer, trailing blank rows dropped.
    EXPECT_EQ(all[1]->endAnchor, nullptr);
    EXPECT_EQ(ShellCommands::outputOf(*rig.terminal, *all[1]), QStringLiteral("running"));

    EXPECT_EQ(all[1]->promptAnchor->y(), 3);
    EXPECT_EQ(rig.commands.step(2, true), all[0]);
    EXPECT_EQ(rig.commands.step(2, false), all[1]);
    EXPECT_EQ(rig.commands.step(0, true), nullptr);
    EXPECT_EQ(rig.commands.at(2), all[0]);
    EXPECT_EQ(rig.commands.at(5), all[1]);

    // A D with no command running changes nothing and tells nobody.
    rig.write(osc("A") + osc("D;1"));
    EXPECT_EQ(all[1]->exitCode, std::nullopt);
    EXPECT_EQ(rig.notified, 3);

    rig.commands.clear();
    EXPECT_TRUE(rig.commands.all().empty());
    EXPECT_EQ(rig.notified, 4);
}

TEST(ShellMarks, OutputWithoutPromptAlternateScreenAndLimits)
{
    {
        MarksRig rig;
        rig.write(osc("C"));
        ASSERT_EQ(rig.commands.all().size(), 1U);
        EXPECT_EQ(rig.commands.all()[0]->promptAnchor->y(), 0); // at the top: row 0
        rig.write(QStringLiteral("x\r\ny\r\n") + osc("C"));
        EXPECT_EQ(rig.commands.all()[1]->promptAnchor->y(), 1); // the row above the cursor
    }
    {
        MarksRig rig;
        rig.write(QChar(0x1b) + QStringLiteral("[?1049h") + osc("A") + osc("C") + osc("D;0"));
        EXPECT_TRUE(rig.commands.all().empty());
        EXPECT_EQ(rig.notified, 0);
    }
    {
        MarksRig rig;
        for (int i = 0; i <= ShellCommands::kMaxCommands; ++i)
            rig.write(osc(QStringLiteral("C;cmdline_url=c%1").arg(i).toUtf8().constData()) + osc("D;0"));
        const std::vector<const ShellCommand*> all = rig.commands.all();
        ASSERT_EQ(int(all.size()), ShellCommands::kMaxCommands);
        EXPECT_EQ(all.front()->commandLine, QStringLiteral("c1"));
        EXPECT_EQ(all.back()->commandLine, QStringLiteral("c1000"));
    }
    {
        // Output rows that scrolled out of the buffer: the command is gone and its output empty.
        MarksRig rig(30);
        rig.write(osc("A") + QStringLiteral("$\r\n") + osc("C") + QStringLiteral("old\r\n") + osc("D;0"));
        const ShellCommand* old = rig.commands.all().at(0);
        for (int i = 0; i < 40; ++i)
            rig.write(QStringLiteral("filler\r\n"));
        EXPECT_EQ(ShellCommands::outputOf(*rig.terminal, *old), QString());
        EXPECT_TRUE(rig.commands.all().empty());
    }
}

} // namespace
} // namespace tolvik

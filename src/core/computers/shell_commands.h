#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace tolvik {

namespace term {
class CellAnchor;
class Terminal;
} // namespace term

// OSC 133 marks of shell integration: "A" prompt, "C" output (with the command line), "D" end.
struct PromptMark
{
};
struct OutputMark
{
    std::optional<QString> commandLine;
};
struct EndMark
{
    std::optional<int> exitCode;
};
using ShellMark = std::variant<PromptMark, OutputMark, EndMark>;

// A mark from a private OSC (code, fields after it); none for other codes and for "B".
std::optional<ShellMark> parseShellMark(const QString& code, const QStringList& args);

// One command run in the terminal, anchored to the rows of its prompt, output and end.
struct ShellCommand
{
    ShellCommand();
    ~ShellCommand();
    ShellCommand(const ShellCommand&) = delete;
    ShellCommand& operator=(const ShellCommand&) = delete;

    bool attached() const;

    std::optional<QString> commandLine;
    std::unique_ptr<term::CellAnchor> promptAnchor;
    std::unique_ptr<term::CellAnchor> outputAnchor;
    std::unique_ptr<term::CellAnchor> endAnchor; // none while it runs
    std::optional<int> exitCode;
};

// The commands of one terminal session, followed through the shell's marks; oldest first.
class ShellCommands
{
public:
    static constexpr int kMaxCommands = 1000;

    ShellCommands();
    ~ShellCommands();
    ShellCommands(const ShellCommands&) = delete;
    ShellCommands& operator=(const ShellCommands&) = delete;

    // Every private OSC of the emulator; marks while the alternate screen shows are ignored.
    void onOsc(term::Terminal& terminal, const QString& code, const QStringList& args);

    // The commands still in the buffer, oldest first; those scrolled out are forgotten.
    std::vector<const ShellCommand*> all();
    const ShellCommand* step(int fromRow, bool up);
    const ShellCommand* at(int row);
    static QString outputOf(const term::Terminal& terminal, const ShellCommand& command);
    void clear();

    // Told when an output or end mark changed the list, and on clear.
    int addListener(std::function<void()> listener);
    void removeListener(int id);

private:
    void notify();

    std::deque<std::unique_ptr<ShellCommand>> _commands;
    ShellCommand* _running = nullptr;
    std::unique_ptr<term::CellAnchor> _pendingPrompt;
    std::vector<std::pair<int, std::function<void()>>> _listeners;
    int _nextListener = 1;
};

} // namespace tolvik

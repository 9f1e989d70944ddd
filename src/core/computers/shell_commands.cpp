#include "core/computers/shell_commands.h"

#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/buffer/buffer_line.h"
#include "terminal_emulator/core/buffer/cell_anchor.h"
#include "terminal_emulator/core/terminal.h"

#include <QByteArray>
#include <QStringDecoder>

#include <algorithm>

namespace tolvik {

namespace {

bool isHex(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// Percent-decodes as a URI component; text that is not valid encoding or UTF-8 comes back as is.
QString decodeUriComponent(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%')
            continue;
        if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
            return text;
        i += 2;
    }
    const QByteArray bytes = QByteArray::fromPercentEncoding(text.toUtf8());
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString decoded = utf8(bytes);
    return utf8.hasError() ? text : decoded;
}

QString trimmedEnd(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace())
        --end;
    return text.left(end);
}

} // namespace

std::optional<ShellMark> parseShellMark(const QString& code, const QStringList& args)
{
    if (code != QLatin1String("133") || args.isEmpty())
        return std::nullopt;
    const QString& kind = args.front();
    if (kind == QLatin1String("A"))
        return PromptMark{};
    if (kind == QLatin1String("C")) {
        static const QString prefix = QStringLiteral("cmdline_url=");
        for (qsizetype i = 1; i < args.size(); ++i) {
            if (!args[i].startsWith(prefix))
                continue;
            const QString line = decodeUriComponent(args[i].mid(prefix.size()));
            return OutputMark{line.isEmpty() ? std::nullopt : std::optional<QString>(line)};
        }
        return OutputMark{};
    }
    if (kind == QLatin1String("D")) {
        EndMark mark;
        if (args.size() >= 2) {
            bool ok = false;
            const int exitCode = args[1].toInt(&ok, 10);
            if (ok)
                mark.exitCode = exitCode;
        }
        return mark;
    }
    return std::nullopt;
}

ShellCommand::ShellCommand() = default;
ShellCommand::~ShellCommand() = default;

bool ShellCommand::attached() const
{
    return outputAnchor && outputAnchor->attached();
}

ShellCommands::ShellCommands() = default;
ShellCommands::~ShellCommands() = default;

void ShellCommands::onOsc(term::Terminal& terminal, const QString& code, const QStringList& args)
{
    const std::optional<ShellMark> mark = parseShellMark(code, args);
    if (!mark || terminal.isUsingAltBuffer())
        return;
    term::Buffer& buffer = terminal.buffer();
    const int row = buffer.absoluteCursorY();
    if (std::holds_alternative<PromptMark>(*mark)) {
        _running = nullptr;
        _pendingPrompt = buffer.createAnchor(0, row);
        return;
    }
    if (const auto* output = std::get_if<OutputMark>(&*mark)) {
        auto command = std::make_unique<ShellCommand>();
        command->commandLine = output->commandLine;
        command->promptAnchor = _pendingPrompt ? std::move(_pendingPrompt) : buffer.createAnchor(0, std::max(0, row - 1));
        command->outputAnchor = buffer.createAnchor(0, row);
        _running = command.get();
        _commands.push_back(std::move(command));
        while (int(_commands.size()) > kMaxCommands) {
            if (_commands.front().get() == _running)
                _running = nullptr;
            _commands.pop_front();
        }
        notify();
        return;
    }
    if (!_running)
        return;
    _running->endAnchor = buffer.createAnchor(std::clamp(buffer.cursorX(), 0, terminal.columns() - 1), row);
    _running->exitCode = std::get<EndMark>(*mark).exitCode;
    _running = nullptr;
    notify();
}

std::vector<const ShellCommand*> ShellCommands::all()
{
    std::erase_if(_commands, [this](const std::unique_ptr<ShellCommand>& command) {
        if (command->attached())
            return false;
        if (command.get() == _running)
            _running = nullptr;
        return true;
    });
    std::vector<const ShellCommand*> out;
    out.reserve(_commands.size());
    for (const auto& command : _commands)
        out.push_back(command.get());
    return out;
}

const ShellCommand* ShellCommands::step(int fromRow, bool up)
{
    const std::vector<const ShellCommand*> commands = all();
    const ShellCommand* found = nullptr;
    for (const ShellCommand* command : commands) {
        if (!command->promptAnchor || !command->promptAnchor->attached())
            continue;
        const int row = command->promptAnchor->y();
        if (up && row < fromRow)
            found = command;
        if (!up && row > fromRow)
            return command;
    }
    return found;
}

const ShellCommand* ShellCommands::at(int row)
{
    const std::vector<const ShellCommand*> commands = all();
    for (auto it = commands.rbegin(); it != commands.rend(); ++it) {
        const ShellCommand* command = *it;
        if (command->promptAnchor && command->promptAnchor->attached() && command->promptAnchor->y() <= row)
            return command;
    }
    return nullptr;
}

QString ShellCommands::outputOf(const term::Terminal& terminal, const ShellCommand& command)
{
    if (!command.attached())
        return {};
    const term::Buffer& buffer = terminal.buffer();
    const int bufferLast = buffer.height() - 1;
    const bool hasEnd = command.endAnchor && command.endAnchor->attached();
    const int last = std::min(hasEnd ? command.endAnchor->y() : bufferLast, bufferLast);
    QStringList pieces;
    for (int y = command.outputAnchor->y(); y <= last; ++y) {
        const term::BufferLine& line = buffer.lines()[y];
        int end = -1;
        if (y == last && hasEnd) {
            end = command.endAnchor->x();
            if (end == 0)
                break;
        }
        const QString text = trimmedEnd(line.getText(0, end));
        if (line.isWrapped && !pieces.isEmpty())
            pieces.back() += text;
        else
            pieces.push_back(text);
    }
    while (!pieces.isEmpty() && pieces.back().trimmed().isEmpty())
        pieces.pop_back();
    return pieces.join(u'\n');
}

void ShellCommands::clear()
{
    _commands.clear();
    _running = nullptr;
    _pendingPrompt.reset();
    notify();
}

int ShellCommands::addListener(std::function<void()> listener)
{
    const int id = _nextListener++;
    _listeners.emplace_back(id, std::move(listener));
    return id;
}

void ShellCommands::removeListener(int id)
{
    std::erase_if(_listeners, [id](const auto& entry) { return entry.first == id; });
}

void ShellCommands::notify()
{
    const auto listeners = _listeners;
    for (const auto& [id, listener] : listeners)
        listener();
}

} // namespace tolvik

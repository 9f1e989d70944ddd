#pragma once

#include "support/fakes/fake_clock.h"

#include "terminal_emulator/core/buffer/buffer.h"
#include "terminal_emulator/core/buffer/buffer_line.h"
#include "terminal_emulator/core/terminal.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tolvik::term::test {

inline QString esc(const char* rest)
{
    return QChar(0x1b) + QString::fromUtf8(rest);
}

// A terminal over a fake clock that records what it sends back.
struct TerminalRig
{
    explicit TerminalRig(bool images = false, int maxLines = 5000)
    {
        TerminalOptions options;
        options.scheduler = &clock;
        options.onOutput = [this](const QString& text) { output += text; };
        options.onPrivateOSC = [this](const QString& code, const QStringList& args) { oscs.emplace_back(code, args); };
        if (images)
            options.imageLimits = TerminalImageLimits{};
        options.maxLines = maxLines;
        terminal = std::make_unique<Terminal>(std::move(options));
    }

    Terminal& t() { return *terminal; }
    Buffer& buffer() { return terminal->buffer(); }
    void write(const QString& text) { terminal->write(text); }
    BufferLine& row(int y) { return buffer().lines()[buffer().scrollBack() + y]; }
    QString text(int y) { return row(y).getText(); }
    int cursorX() { return buffer().cursorX(); }
    int cursorY() { return buffer().cursorY(); }

    tolvik::test::FakeClock clock;
    QString output;
    std::vector<std::pair<QString, QStringList>> oscs;
    std::unique_ptr<Terminal> terminal;
};

} // namespace tolvik::term::test

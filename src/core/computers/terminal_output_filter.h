#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// Sits between a terminal session's decoder and the emulator: drops private-marker SGR sequences
// the emulator would misread as colours, unwraps tmux passthrough of clipboard, inline-image and
// sixel commands (dropping any other), and holds back a sequence split across chunks.
class TerminalOutputFilter
{
public:
    static constexpr int kCsiHoldLimit = 64;
    static constexpr int kPassthroughHoldLimit = 1048576;

    // The text to write for this chunk, possibly empty.
    QString operator()(const QString& chunk);

private:
    QString _pending;
};

// Whether the whole text is one or more answers the emulator gives to a program's queries.
bool isQueryAnswer(const QString& text);

// The text an OSC 52 command asks to copy, or none (another code, "?" which asks to read, or text
// that is not Base64). Bytes that are not UTF-8 decode to replacement characters.
std::optional<QString> osc52CopyText(const QString& code, const QStringList& args);

} // namespace tolvik

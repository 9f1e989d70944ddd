#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

struct TerminalFileText;

// A file of a session's computer prepared for showing.
struct OpenTerminalFile
{
    qint64 size = 0;
    std::optional<QStringList> lines; // none: not text
    bool truncated = false;
    qsizetype widest = 0; // characters of the longest line

    // Tabs become four spaces; a final line break makes no empty last line; one "\r" per line end goes.
    static OpenTerminalFile of(const TerminalFileText& answer);
};

// "512 B", "2.0 KB", "1.5 MB".
QString fileSizeLabel(qint64 bytes);

} // namespace tolvik

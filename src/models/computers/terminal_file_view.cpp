#include "models/computers/terminal_file_view.h"

#include "models/computers/terminal_answers.h"

#include <algorithm>

namespace tolvik {

OpenTerminalFile OpenTerminalFile::of(const TerminalFileText& answer)
{
    OpenTerminalFile file;
    file.size = answer.size;
    if (!answer.text)
        return file;
    file.truncated = answer.truncated;
    QString text = *answer.text;
    text.replace(QLatin1Char('\t'), QStringLiteral("    "));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() >= 2 && lines.back().isEmpty())
        lines.removeLast();
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        file.widest = std::max(file.widest, line.size());
    }
    file.lines = std::move(lines);
    return file;
}

QString fileSizeLabel(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes >= 1'048'576)
        return QString::number(double(bytes) / 1024.0 / 1024.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
}

} // namespace tolvik

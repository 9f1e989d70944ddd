#include "models/computers/unified_diff.h"

#include <QRegularExpression>

namespace tolvik {

qint64 DiffFile::hunkLineCount() const
{
    qint64 count = 0;
    for (const DiffHunk& hunk : hunks)
        count += hunk.lines.size();
    return count;
}

QList<DiffFile> parseUnifiedDiff(const QString& text)
{
    static const QRegularExpression hunkHeader(QStringLiteral("^@@ -(\\d+)(?:,\\d+)? \\+(\\d+)(?:,\\d+)? @@"));
    static const QString fileStart = QStringLiteral("diff --git ");
    QList<DiffFile> files;
    DiffFile* file = nullptr;
    DiffHunk* hunk = nullptr;
    qint64 oldNumber = 0;
    qint64 newNumber = 0;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        if (line.startsWith(fileStart)) {
            DiffFile next;
            const qsizetype b = line.lastIndexOf(QLatin1String(" b/"));
            next.path = (b >= 0 ? line.mid(b + 3) : line.mid(fileStart.size())).toString();
            files.append(std::move(next));
            file = &files.back();
            hunk = nullptr;
            continue;
        }
        if (!file)
            continue;
        if (line.startsWith(QLatin1String("@@"))) {
            const QRegularExpressionMatch match = hunkHeader.match(line.toString());
            if (match.hasMatch()) {
                file->hunks.append(DiffHunk{line.toString(), {}});
                hunk = &file->hunks.back();
                oldNumber = match.capturedView(1).toLongLong();
                newNumber = match.capturedView(2).toLongLong();
                continue;
            }
        }
        if (!hunk) {
            if (line.startsWith(QLatin1String("new file mode"))) {
                file->status = DiffFile::Status::added;
            } else if (line.startsWith(QLatin1String("deleted file mode"))) {
                file->status = DiffFile::Status::deleted;
            } else if (line.startsWith(QLatin1String("rename from "))) {
                file->status = DiffFile::Status::renamed;
                file->oldPath = line.mid(12).toString();
            } else if (line.startsWith(QLatin1String("Binary files ")) || line == QLatin1String("GIT binary patch")) {
                file->binary = true;
            }
            continue;
        }
        if (line.isEmpty())
            continue;
        switch (line.front().unicode()) {
        case '+':
            hunk->lines.append(DiffLine{DiffLine::Kind::added, line.mid(1).toString(), std::nullopt, newNumber++});
            ++file->added;
            break;
        case '-':
            hunk->lines.append(DiffLine{DiffLine::Kind::removed, line.mid(1).toString(), oldNumber++, std::nullopt});
            ++file->removed;
            break;
        case '\\':
            hunk->lines.append(DiffLine{DiffLine::Kind::note, line.mid(2).toString(), std::nullopt, std::nullopt});
            break;
        case ' ':
            hunk->lines.append(DiffLine{DiffLine::Kind::context, line.mid(1).toString(), oldNumber++, newNumber++});
            break;
        default:
            break;
        }
    }
    return files;
}

} // namespace tolvik

#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace tolvik {

struct DiffLine
{
    enum class Kind { added, removed, context, note };
    Kind kind = Kind::context;
    QString text; // without its marker
    std::optional<qint64> oldNumber;
    std::optional<qint64> newNumber;
    bool operator==(const DiffLine&) const = default;
};

struct DiffHunk
{
    QString header; // the whole "@@" line
    QList<DiffLine> lines;
};

// One file of a unified diff as git prints it.
struct DiffFile
{
    enum class Status { modified, added, deleted, renamed };
    QString path; // in the new tree
    std::optional<QString> oldPath;
    Status status = Status::modified;
    bool binary = false;
    qint64 added = 0;
    qint64 removed = 0;
    QList<DiffHunk> hunks;

    qint64 hunkLineCount() const;
};

// The files of a unified diff, in order. Lines before the first "diff --git " and lines a hunk
// cannot place are ignored; nothing fails.
QList<DiffFile> parseUnifiedDiff(const QString& text);

// Files with more hunk lines than this start folded.
inline constexpr qint64 kDiffUnfoldedLines = 400;

} // namespace tolvik

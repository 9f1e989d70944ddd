#pragma once

#include "utils/json/json_fwd.h"

#include <QList>
#include <QtGlobal>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

// One file handed to a skill import.
struct SkillImportSource
{
    QString path;
    QString content;
};

// What a skill import is asked; `tag` is already shaped by skillTagFor.
struct SkillImportRequest
{
    std::optional<QString> agentId;
    std::optional<QString> commit;
    bool dryRun = true;
    std::optional<QList<SkillImportSource>> files;
    std::optional<QStringList> paths;
    std::optional<QString> sourceUrl; // a repository address
    QString tag;
    std::optional<QString> teamId;
};

inline constexpr qint64 kSkillFileMaxBytes = 1536000;
inline constexpr qsizetype kSkillFileMaxChars = 512000;
inline constexpr qsizetype kSkillCollectionMaxFiles = 2000;
inline constexpr qsizetype kSkillBinarySniffBytes = 8192;

// Text files read for a skill import, and the names (or paths) left out.
struct SkillFilesRead
{
    QList<SkillImportSource> files;
    QStringList leftOut;
};

// One file of an imported skill with its size in characters.
struct SkillImportFile
{
    qint64 chars = 0;
    QString path;
    bool operator==(const SkillImportFile&) const = default;
};

// A file of a skill that was left out, and why.
struct SkillImportSkippedFile
{
    QString path;
    QString reason;
    bool operator==(const SkillImportSkippedFile&) const = default;
};

// One skill a skill import found.
struct SkillImportItem
{
    QString path;
    QString key;
    QString description;
    bool descriptionShortened = false;
    // "importable" for a skill that can be imported; "skipped" when the reply gives none.
    QString status = QStringLiteral("skipped");
    std::optional<QString> reason;
    QList<SkillImportFile> files;
    QList<SkillImportSkippedFile> skippedFiles;

    // Throws RecordFormatError when a key other than "description_shortened"
    // holds a value of the wrong type.
    static SkillImportItem fromJson(const Json& json);
    bool operator==(const SkillImportItem&) const = default;
};

// The agent a committed import changed.
struct SkillImportAgent
{
    QString id;
    QStringList skillTags;
    std::optional<QString> brief;
    bool briefWritten = false; // the import wrote the agent's brief
    bool operator==(const SkillImportAgent&) const = default;
};

// The reply of a skill import, preview or commit.
struct SkillImportResult
{
    // The source revision the import read; a preview's goes back with the final import.
    std::optional<QString> commit;
    QList<SkillImportItem> skills;
    QString effect; // one sentence for the user
    std::optional<SkillImportAgent> agent;

    // Throws RecordFormatError when "skills", "effect", "commit", "tag",
    // "imported", "skipped" or the agent's "brief" has the wrong type.
    static SkillImportResult fromJson(const Json& json);
    bool operator==(const SkillImportResult&) const = default;
};

// The skill tag of free text: lower case, white space runs as "-", only
// letters and digits of any script and "-", no "-" at the ends or twice in a
// row, at most 60 UTF-16 units. May be empty.
QString skillTagFor(const QString& text);

} // namespace tolvik

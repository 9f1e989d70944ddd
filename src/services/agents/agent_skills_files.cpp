#include "services/agents/agent_skills_files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace tolvik {

namespace {

// Never more than the limit and one byte, so a file that grew since its size
// was read still counts as too large.
std::optional<QByteArray> skillFilesReadCapped(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(kSkillFileMaxBytes + 1);
    if (bytes.size() > kSkillFileMaxBytes)
        return std::nullopt;
    return bytes;
}

std::optional<QString> skillFilesTextOf(const QFileInfo& info)
{
    if (info.size() > kSkillFileMaxBytes)
        return std::nullopt;
    const std::optional<QByteArray> bytes = skillFilesReadCapped(info.filePath());
    if (!bytes)
        return std::nullopt;
    return skillImportText(*bytes);
}

bool skillFilesHiddenSegment(const QString& relative)
{
    const QStringList segments = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return std::any_of(segments.cbegin(), segments.cend(),
                       [](const QString& segment) { return segment.startsWith(QLatin1Char('.')); });
}

} // namespace

std::optional<QString> skillImportText(const QByteArray& bytes)
{
    const qsizetype sniff = std::min<qsizetype>(bytes.size(), kSkillBinarySniffBytes);
    if (QByteArrayView(bytes.constData(), sniff).contains('\0'))
        return std::nullopt;
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    if (text.size() > kSkillFileMaxChars)
        return std::nullopt;
    return text;
}

QList<SkillImportSource> skillImportFiles(const QList<SkillImportSource>& picked)
{
    QList<SkillImportSource> out;
    const auto skills = std::count_if(picked.cbegin(), picked.cend(),
                                      [](const SkillImportSource& f) { return f.path == QLatin1String("SKILL.md"); });
    if (skills == 1) {
        for (const SkillImportSource& file : picked)
            out.append({QStringLiteral("1/") + file.path, file.content});
        return out;
    }
    int index = 0;
    for (const SkillImportSource& file : picked) {
        if (file.path == QLatin1String("table-columns.yaml"))
            continue;
        out.append({QString::number(++index) + QLatin1Char('/') + file.path, file.content});
    }
    return out;
}

SkillFilesRead readPickedSkillFiles(const QStringList& paths)
{
    SkillFilesRead read;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (std::optional<QString> text = skillFilesTextOf(info))
            read.files.append({info.fileName(), std::move(*text)});
        else
            read.leftOut.append(info.fileName());
    }
    return read;
}

SkillFilesRead readSkillFolder(const QString& folder)
{
    SkillFilesRead read;
    const QDir root(folder);
    const QString base = QFileInfo(folder).fileName();
    // Hidden entries are not listed, links are not followed, and only regular
    // files come back (no FIFOs or devices that would block a read).
    QDirIterator walk(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        walk.next();
        const QFileInfo info = walk.fileInfo();
        if (info.isSymLink() || !info.isFile())
            continue;
        const QString relative = root.relativeFilePath(info.filePath());
        if (relative.startsWith(QLatin1String("../")) || skillFilesHiddenSegment(relative))
            continue;
        const QString path = base + QLatin1Char('/') + relative;
        if (std::optional<QString> text = skillFilesTextOf(info)) {
            read.files.append({path, std::move(*text)});
            if (read.files.size() > kSkillCollectionMaxFiles)
                break;
        } else {
            read.leftOut.append(path);
        }
    }
    std::sort(read.files.begin(), read.files.end(),
              [](const SkillImportSource& a, const SkillImportSource& b) { return a.path < b.path; });
    std::sort(read.leftOut.begin(), read.leftOut.end());
    return read;
}

} // namespace tolvik

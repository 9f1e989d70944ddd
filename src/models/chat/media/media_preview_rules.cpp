#include "models/chat/media/media_preview_rules.h"

#include "core/files/file_type_meta.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace tolvik {

QString previewSource(const PreviewAttachment& item)
{
    if (item.localFilePath && !item.localFilePath->isEmpty())
        return *item.localFilePath;
    if (item.fileUrl && !item.fileUrl->isEmpty())
        return *item.fileUrl;
    return {};
}

bool isAudioPreview(const PreviewAttachment& item)
{
    if (item.kind == QLatin1String("audio"))
        return true;
    QString name = item.fileName;
    const qsizetype query = name.indexOf(QLatin1Char('?'));
    if (query >= 0)
        name = name.left(query);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = (dot >= 0 ? name.mid(dot + 1) : name).toLower();
    static const QStringList audio{QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"),
                                   QStringLiteral("ogg"), QStringLiteral("wav"), QStringLiteral("opus"),
                                   QStringLiteral("oga")};
    return audio.contains(extension);
}

QString previewExtensionLabel(const QString& fileName)
{
    const QString name = fileNameLastSegment(fileName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot == name.size() - 1)
        return QStringLiteral("FILE");
    return name.mid(dot + 1).toUpper();
}

QString formatPreviewFileSize(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes >= 1048576)
        return QString::number(double(bytes) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / 1024.0, 'f', 1) + QStringLiteral(" KB");
}

QMap<QString, QString> previewCaptionsForSend(const QList<PreviewAttachment>& items, const QString& caption)
{
    QMap<QString, QString> out;
    for (qsizetype i = 0; i < items.size(); ++i)
        out.insert(items.at(i).id, i == 0 ? caption : QString());
    return out;
}

int clampPreviewIndex(int index, qsizetype count)
{
    if (count <= 0)
        return 0;
    return std::clamp(index, 0, int(count) - 1);
}

bool previewDiscardNeedsAsking(const QString& caption, const QString& initialCaption)
{
    const QString trimmed = caption.trimmed();
    return !trimmed.isEmpty() && trimmed != initialCaption.trimmed();
}

std::optional<QString> captionMentionQuery(const QString& text, qsizetype caret)
{
    if (caret < 0 || caret > text.size())
        return std::nullopt;
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList words = text.left(caret).split(space);
    const QString last = words.isEmpty() ? QString() : words.constLast();
    if (!last.startsWith(QLatin1Char('@')) || last.startsWith(QLatin1String("@@")))
        return std::nullopt;
    return last.mid(1);
}

std::optional<CaptionEdit> insertCaptionMention(const QString& text, qsizetype caret, const QString& label)
{
    if (caret < 0 || caret > text.size())
        return std::nullopt;
    qsizetype at = text.lastIndexOf(QLatin1Char('@'), caret - 1);
    if (caret == 0 || at < 0)
        return std::nullopt;
    while (at > 0 && text.at(at - 1) == QLatin1Char('@'))
        --at;
    const QString inserted = QLatin1Char('@') + label + QLatin1Char(' ');
    CaptionEdit edit;
    edit.text = text.left(at) + inserted + text.mid(caret);
    edit.caret = at + inserted.size();
    return edit;
}

CaptionEdit insertCaptionEmoji(const QString& text, qsizetype start, qsizetype end, const QString& emoji)
{
    if (start < 0 || end < 0) {
        start = text.size();
        end = text.size();
    }
    start = std::min<qsizetype>(start, text.size());
    end = std::clamp<qsizetype>(end, start, text.size());
    CaptionEdit edit;
    edit.text = text.left(start) + emoji + text.mid(end);
    edit.caret = start + emoji.size();
    return edit;
}

bool isEditableMediaMessage(const std::optional<QString>& fileUrl, const QString& messageTypeWireName)
{
    static const QStringList editable{QStringLiteral("image"), QStringLiteral("video"), QStringLiteral("file"),
                                      QStringLiteral("audio")};
    return editable.contains(messageTypeWireName) && fileUrl && !fileUrl->isEmpty();
}

} // namespace tolvik

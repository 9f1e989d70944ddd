#include "models/chat/media/mail_attachment.h"

#include "core/files/file_type_meta.h"
#include "utils/json/json.h"
#include "utils/json/json_read.h"
#include "utils/paths/url_parts.h"


#include <cmath>

namespace tolvik {

namespace {

std::optional<QString> mailAttachmentText(const Json& attachment, std::string_view key)
{
    std::optional<QString> text = JsonRead::text(attachment, key);
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> mailAttachmentFirstText(const Json& attachment, std::string_view first, std::string_view second)
{
    if (auto text = mailAttachmentText(attachment, first))
        return text;
    return mailAttachmentText(attachment, second);
}

bool mailAttachmentExtensionIn(const QString& extension, std::initializer_list<const char*> list)
{
    for (const char* item : list) {
        if (extension == QLatin1String(item))
            return true;
    }
    return false;
}

} // namespace

MailAttachment MailAttachment::fromJson(const Json& attachment)
{
    MailAttachment result;
    if (!attachment.is_object()) {
        result.name = QStringLiteral("Attachment");
        return result;
    }
    result.name = mailAttachmentFirstText(attachment, "filename", "name").value_or(QStringLiteral("Attachment"));
    result.type = mailAttachmentFirstText(attachment, "mime_type", "type").value_or(QString());
    if (const std::optional<double> size = JsonRead::number(attachment, "size"); size && std::isfinite(*size))
        result.size = JsonRead::truncatedInteger(attachment, "size");
    result.plainUrl = mailAttachmentText(attachment, "url");
    result.providerAttachmentId = mailAttachmentText(attachment, "provider_attachment_id");
    result.summary = mailAttachmentText(attachment, "ai_summary");
    return result;
}

MailAttachmentIcon mailAttachmentIcon(const QString& type, const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = (dot < 0 ? name : name.mid(dot + 1)).toLower();
    if (type.contains(QLatin1String("image"))
        || mailAttachmentExtensionIn(extension, {"jpg", "jpeg", "png", "gif", "webp", "bmp", "svg"}))
        return MailAttachmentIcon::image;
    if (type.contains(QLatin1String("video"))
        || mailAttachmentExtensionIn(extension, {"mp4", "mov", "webm", "avi", "mkv", "m4v"}))
        return MailAttachmentIcon::video;
    if (type.contains(QLatin1String("audio"))
        || mailAttachmentExtensionIn(extension, {"mp3", "wav", "m4a", "aac", "ogg", "flac"}))
        return MailAttachmentIcon::audio;
    if (extension == QLatin1String("pdf"))
        return MailAttachmentIcon::document;
    return MailAttachmentIcon::file;
}

QString mailAttachmentSizeText(qint64 bytes)
{
    return formatFileSize(bytes);
}

std::optional<QString> mailAttachmentDownloadUrl(const QString& backendUrl, const QString& messageId,
                                                 const MailAttachment& attachment)
{
    // An empty message id would leave an empty segment, which names another path.
    if (!attachment.providerAttachmentId || messageId.isEmpty())
        return std::nullopt;
    QString base = backendUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/api/v1/mail/chat-messages/") + pathPart(messageId) + QStringLiteral("/attachments/")
           + pathPart(*attachment.providerAttachmentId);
}

} // namespace tolvik

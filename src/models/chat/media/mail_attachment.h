#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

#include <optional>

namespace tolvik {

// One attachment of a message that came in or went out by e-mail, as read from
// the JSON object stored with the message.
struct MailAttachment
{
    QString name;                                // "filename", else "name", else "Attachment"
    QString type;                                // "mime_type", else "type"; may be empty
    std::optional<qint64> size;                  // bytes, when "size" is a number
    std::optional<QString> plainUrl;             // "url"
    std::optional<QString> providerAttachmentId; // "provider_attachment_id"
    std::optional<QString> summary;              // "ai_summary"

    // Never throws: fields of the wrong type read as missing.
    static MailAttachment fromJson(const Json& attachment);
};

enum class MailAttachmentIcon { image, video, audio, document, file };

// The icon for a type and a file name: the type's family first, then the
// extension (after the last dot, lower-cased; the whole name without a dot).
MailAttachmentIcon mailAttachmentIcon(const QString& type, const QString& name);

// "1023 B", "1.5 KB", "1.0 MB" (megabytes from 1024 * 1024 on, also for gigabytes).
QString mailAttachmentSizeText(qint64 bytes);

// The backend's download address of a provider attachment:
// <backend>/api/v1/mail/chat-messages/<message>/attachments/<id>, each id one
// encoded segment. None without a provider attachment id or a message id.
std::optional<QString> mailAttachmentDownloadUrl(const QString& backendUrl, const QString& messageId,
                                                 const MailAttachment& attachment);

} // namespace tolvik

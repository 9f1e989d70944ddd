// The mail side's attachment download under "/api/v1":
//   GET /mail/chat-messages/{message}/attachments/{id}   the bytes of one attachment of an e-mail
//       message, for the members of its room (a valid bearer token only). The attachment must be
//       listed in the message's "mail_attachments" with that "provider_attachment_id"; its bytes
//       are the stored object "mail-attachments/<message>/<id>".
#include "api_context.h"
#include "json_util.h"
#include "store.h"

#include <QUrl>

namespace tolvik::devbackend {

namespace {

const Json* mailAttachmentEntry(const Json& message, const QString& attachmentId)
{
    const auto list = message.find("mail_attachments");
    if (list == message.end() || !list->is_array())
        return nullptr;
    for (const Json& item : *list) {
        if (item.is_object() && jsonString(item, "provider_attachment_id") == attachmentId)
            return &item;
    }
    return nullptr;
}

HttpResponse mailAttachmentMissing()
{
    return HttpResponse::json(404, Json{{"detail", "Attachment not found"}});
}

} // namespace

void registerMailAttachmentRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/mail/chat-messages/{message}/attachments/{id}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& caller) {
        const QString messageId = request.params.value(QStringLiteral("message"));
        const QString attachmentId = request.params.value(QStringLiteral("id"));
        const auto message = context.store.messageById(messageId);
        if (!message || !context.store.isParticipant(jsonString(*message, "room_id"), caller.userId)
            || !storedMessageReaches(*message, caller.userId))
            return HttpResponse::json(404, Json{{"detail", "Message not found"}});
        const Json* entry = mailAttachmentEntry(*message, attachmentId);
        if (!entry)
            return mailAttachmentMissing();
        const auto object = context.store.object(QStringLiteral("mail-attachments"), messageId + QLatin1Char('/') + attachmentId);
        if (!object)
            return mailAttachmentMissing();
        QString type = jsonString(*entry, "mime_type");
        if (type.isEmpty())
            type = object->contentType.isEmpty() ? QStringLiteral("application/octet-stream") : object->contentType;
        HttpResponse response = HttpResponse::bytes(200, object->data, type.toUtf8());
        QString name = jsonString(*entry, "filename");
        if (name.isEmpty())
            name = QStringLiteral("attachment");
        response.addHeader("content-disposition", "attachment; filename*=UTF-8''" + QUrl::toPercentEncoding(name));
        return response;
    }));
}

} // namespace tolvik::devbackend

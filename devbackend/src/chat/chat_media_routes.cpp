#include "chat_media_routes.h"

#include "json_util.h"
#include "storage_links.h"
#include "store.h"

#include <QUrl>

namespace tolvik::devbackend {

namespace {

HttpResponse chatMediaStorageError(int status, const char* error, const char* message)
{
    return HttpResponse::json(status, Json{{"statusCode", std::to_string(status)}, {"error", error}, {"message", message}});
}

// The stand-in renders nothing: a rendition is the stored object as it is,
// whatever "width", "height", "quality", "format" or "resize" ask for.
HttpResponse chatMediaRendition(const StoredObject& object)
{
    return HttpResponse::bytes(200, object.data,
                               object.contentType.isEmpty() ? QByteArray("application/octet-stream") : object.contentType.toUtf8());
}

// attachment; filename="<ascii>"; filename*=UTF-8''<encoded>
QByteArray chatMediaDisposition(const QString& name)
{
    QString ascii;
    for (const QChar c : name)
        ascii.append(c.unicode() >= 0x20 && c.unicode() < 0x7f && c != QLatin1Char('"') && c != QLatin1Char('\\') ? c
                                                                                                                : QLatin1Char('_'));
    return "attachment; filename=\"" + ascii.toLatin1() + "\"; filename*=UTF-8''" + QUrl::toPercentEncoding(name);
}

} // namespace

void registerChatMediaRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/storage/v1/render/image/public/{bucket}/{path*}"), [&context](const HttpRequest& request) {
        const QString bucket = request.params.value(QStringLiteral("bucket"));
        if (!context.settings.publicBuckets.contains(bucket))
            return chatMediaStorageError(400, "not_found", "Bucket not found");
        const auto object = context.store.object(bucket, request.params.value(QStringLiteral("path")));
        if (!object)
            return chatMediaStorageError(404, "not_found", "Object not found");
        return chatMediaRendition(*object);
    });

    router.add("GET", QStringLiteral("/storage/v1/render/image/sign/{bucket}/{path*}"), [&context](const HttpRequest& request) {
        const QString bucket = request.params.value(QStringLiteral("bucket"));
        const QString path = request.params.value(QStringLiteral("path"));
        if (!storageReadTokenAllows(context, request, bucket, path))
            return chatMediaStorageError(400, "InvalidSignature", "The signature is invalid or has expired");
        const auto object = context.store.object(bucket, path);
        if (!object)
            return chatMediaStorageError(404, "not_found", "Object not found");
        return chatMediaRendition(*object);
    });

    // The MP3 rendition of a voice message, for the room's members. The
    // stand-in converts nothing: it answers the stored bytes under the MP3 name.
    router.add("GET", QStringLiteral("/api/v1/chat/media/{id}/audio.mp3"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const auto message = context.store.messageById(request.params.value(QStringLiteral("id")));
        if (!message || !context.store.isParticipant(jsonString(*message, "room_id"), user.userId)
            || !storedMessageReaches(*message, user.userId))
            return HttpResponse::json(404, Json{{"detail", "Message not found"}});
        const QString path = storageMessageObjectPath(jsonString(*message, "file_url"));
        const auto object = path.isEmpty() ? std::nullopt : context.store.object(QStringLiteral("documents"), path);
        if (!object)
            return HttpResponse::json(404, Json{{"detail", "Media not found"}});
        QString stem = jsonString(*message, "file_name");
        if (stem.isEmpty())
            stem = QUrl::fromPercentEncoding(path.section(QLatin1Char('/'), -1).toUtf8());
        if (const qsizetype dot = stem.lastIndexOf(QLatin1Char('.')); dot > 0)
            stem = stem.left(dot);
        HttpResponse response = HttpResponse::bytes(200, object->data, "audio/mpeg");
        response.addHeader("content-disposition", chatMediaDisposition((stem.isEmpty() ? QStringLiteral("audio") : stem)
                                                                       + QStringLiteral(".mp3")));
        return response;
    }));
}

} // namespace tolvik::devbackend

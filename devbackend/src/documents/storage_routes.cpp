// Object storage under "/storage/v1/object", kept in the store's database.
#include "api_context.h"
#include "jwt.h"
#include "storage_links.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace tolvik::devbackend {

namespace {

HttpResponse storageError(int status, const char* error, const char* message)
{
    return HttpResponse::json(status, Json{{"statusCode", std::to_string(status)}, {"error", error}, {"message", message}});
}

// Object keys: no empty, "." or ".." segments and no control characters.
bool storageValidKey(const QString& bucket, const QString& path)
{
    if (bucket.isEmpty() || bucket.contains(QLatin1Char('/')) || path.isEmpty())
        return false;
    for (const QString& segment : path.split(QLatin1Char('/'))) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
    }
    for (const QChar c : QString(bucket + path)) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

// The file part of a multipart/form-data body, or the body itself.
QPair<QByteArray, QByteArray> storagePayload(const HttpRequest& request)
{
    const auto parts = request.formParts();
    if (!parts)
        return {request.body, request.header("Content-Type")};
    for (const FormPart& part : *parts) {
        if (!part.fileName.isEmpty() || part.head.contains("filename=") || part.name.toLower() == "file" || part.name.isEmpty())
            return {part.data, part.contentType};
    }
    return {request.body, request.header("Content-Type")};
}

HttpResponse storageDownload(ApiContext& context, const QString& bucket, const QString& path)
{
    const auto object = context.store.object(bucket, path);
    if (!object)
        return storageError(404, "not_found", "Object not found");
    return HttpResponse::bytes(200, object->data,
                               object->contentType.isEmpty() ? QByteArray("application/octet-stream") : object->contentType.toUtf8());
}

// The object, or the part a "Range: bytes=a-b" header asks for (206 with its Content-Range);
// a range past the end is 416.
HttpResponse storageRangedDownload(ApiContext& context, const HttpRequest& request, const QString& bucket,
                                   const QString& path)
{
    const auto object = context.store.object(bucket, path);
    if (!object)
        return storageError(404, "not_found", "Object not found");
    const QByteArray type = object->contentType.isEmpty() ? QByteArray("application/octet-stream") : object->contentType.toUtf8();
    const QByteArray range = request.header("Range").trimmed();
    const qint64 size = object->data.size();
    if (!range.startsWith("bytes="))
        return HttpResponse::bytes(200, object->data, type);
    const QList<QByteArray> bounds = range.mid(6).split('-');
    bool firstOk = false;
    bool lastOk = true;
    const qint64 first = bounds.value(0).toLongLong(&firstOk);
    qint64 last = bounds.size() > 1 && !bounds[1].isEmpty() ? bounds[1].toLongLong(&lastOk) : size - 1;
    if (bounds.size() != 2 || !firstOk || !lastOk || first < 0 || first >= size || last < first) {
        HttpResponse refused = HttpResponse::bytes(416, QByteArray(), "text/plain");
        refused.addHeader("Content-Range", "bytes */" + QByteArray::number(size));
        return refused;
    }
    last = std::min(last, size - 1);
    HttpResponse part = HttpResponse::bytes(206, object->data.mid(first, last - first + 1), type);
    part.addHeader("Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                                        + QByteArray::number(size));
    part.addHeader("Accept-Ranges", "bytes");
    return part;
}

// `ownerId` is empty for uploads through a signed link; `update` replaces
// like "x-upsert: true" does.
HttpResponse storageUpload(ApiContext& context, const HttpRequest& request, const QString& ownerId, bool update)
{
    const QString bucket = request.params.value(QStringLiteral("bucket"));
    const QString path = request.params.value(QStringLiteral("path"));
    if (!storageValidKey(bucket, path))
        return storageError(400, "InvalidKey", "Invalid key");
    const auto [data, contentType] = storagePayload(request);
    if (data.size() > context.settings.maxUploadBytes)
        return storageError(413, "Payload too large", "The object exceeded the maximum allowed size");
    const bool upsert = update || request.header("x-upsert").trimmed().toLower() == "true";
    if (!upsert && context.store.objectExists(bucket, path))
        return storageError(409, "Duplicate", "The resource already exists");
    context.store.putObject(bucket, path, StoredObject{ownerId, QString::fromUtf8(contentType), data, nowMicros()});
    return HttpResponse::json(200, Json{{"Key", toStd(bucket + QLatin1Char('/') + path)}, {"Id", toStd(newUuid())}});
}

QString storageEncodedKey(const QString& bucket, const QString& path)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(bucket)) + QLatin1Char('/')
        + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

// A token bound to one object and a time limit; `purpose` tells reads from uploads.
QByteArray storageSignToken(ApiContext& context, const QString& bucket, const QString& path, qint64 expiresIn,
                            const char* purpose)
{
    const qint64 now = nowMicros() / 1000000;
    return Jwt::sign(Json{{"url", toStd(bucket + QLatin1Char('/') + path)}, {"purpose", purpose}, {"iat", now},
                          {"exp", now + expiresIn}},
                     context.auth.jwtSecret());
}

bool storageTokenAllows(ApiContext& context, const HttpRequest& request, const QString& bucket, const QString& path,
                        const char* purpose)
{
    const auto claims = Jwt::verify(request.queryValue(QStringLiteral("token")).toLatin1(), context.auth.jwtSecret(),
                                    nowMicros() / 1000000);
    if (!claims || jsonString(*claims, "url") != bucket + QLatin1Char('/') + path)
        return false;
    // Read tokens made before purposes existed carry none.
    const QString tokenPurpose = jsonString(*claims, "purpose");
    return tokenPurpose == QLatin1String(purpose) || (tokenPurpose.isEmpty() && qstrcmp(purpose, "read") == 0);
}

// The object path of a chat file reference: a bare path or a public URL of
// the "documents" bucket.
QString storageChatObjectPath(const QString& reference)
{
    static const QString publicMarker = QStringLiteral("/storage/v1/object/public/documents/");
    const qsizetype at = reference.indexOf(publicMarker);
    if (at >= 0)
        return QUrl::fromPercentEncoding(reference.mid(at + publicMarker.size()).section(QLatin1Char('?'), 0, 0).toUtf8());
    if (reference.startsWith(QLatin1String("chat_uploads/")) || reference.startsWith(QLatin1String("documents/")))
        return reference;
    return {};
}

} // namespace

void registerStorageRoutes(Router& router, ApiContext& context)
{
    // Signed URLs: a token bound to one object and a time limit.
    router.add("POST", QStringLiteral("/storage/v1/object/sign/{bucket}/{path*}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext&) {
        const QString bucket = request.params.value(QStringLiteral("bucket"));
        const QString path = request.params.value(QStringLiteral("path"));
        if (!storageValidKey(bucket, path))
            return storageError(400, "InvalidKey", "Invalid key");
        if (!context.store.objectExists(bucket, path))
            return storageError(404, "not_found", "Object not found");
        const auto body = parseRequestBody(request);
        qint64 expiresIn = 3600;
        if (body && body->is_object() && body->contains("expiresIn") && (*body)["expiresIn"].is_number_integer())
            expiresIn = (*body)["expiresIn"].get<qint64>();
        if (expiresIn < 1)
            return storageError(400, "InvalidRequest", "expiresIn must be positive");
        const QByteArray token = storageSignToken(context, bucket, path, expiresIn, "read");
        return HttpResponse::json(200, Json{{"signedURL", toStd(QStringLiteral("/object/sign/") + storageEncodedKey(bucket, path)
                                                                 + QStringLiteral("?token=") + QString::fromLatin1(token))}});
    }));

    router.add("GET", QStringLiteral("/storage/v1/object/sign/{bucket}/{path*}"), [&context](const HttpRequest& request) {
        const QString bucket = request.params.value(QStringLiteral("bucket"));
        const QString path = request.params.value(QStringLiteral("path"));
        if (!storageTokenAllows(context, request, bucket, path, "read"))
            return storageError(400, "InvalidSignature", "The signature is invalid or has expired");
        return storageDownload(context, bucket, path);
    });

    // Signed reads of document files, as the file-url route hands them out: a bad or expired
    // signature is answered as a file host's gateway does, with an HTML page and status 200.
    router.add("GET", QStringLiteral("/storage/v1/object/files/{bucket}/{path*}"), [&context](const HttpRequest& request) {
        const QString bucket = request.params.value(QStringLiteral("bucket"));
        const QString path = request.params.value(QStringLiteral("path"));
        if (!storageTokenAllows(context, request, bucket, path, "read"))
            return HttpResponse::bytes(200,
                                       "<!DOCTYPE html><html><head><title>Link expired</title></head><body>"
                                       "<h1>This link has expired</h1><p>Request a new link to the file.</p></body></html>",
                                       "text/html; charset=utf-8");
        return storageRangedDownload(context, request, bucket, path);
    });

    // Signed upload links: made with a bearer token, used without one.
    router.add("POST", QStringLiteral("/storage/v1/object/upload/sign/{bucket}/{path*}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext&) {
        const QString bucket = request.params.value(QStringLiteral("bucket"));
        const QString path = request.params.value(QStringLiteral("path"));
        if (!storageValidKey(bucket, path))
            return storageError(400, "InvalidKey", "Invalid key");
        const QByteArray token = storageSignToken(context, bucket, path, 7200, "upload");
        return HttpResponse::json(200, Json{{"url", toStd(QStringLiteral("/object/upload/sign/") + storageEncodedKey(bucket, path)
                                                           + QStringLiteral("?token=") + QString::fromLatin1(token))},
                                            {"token", toStd(QString::fromLatin1(token))}});
    }));

    // A signed upload: a multipart form (file part) or the raw body; "x-upsert: true" replaces.
    router.add("PUT", QStringLiteral("/storage/v1/object/upload/sign/{bucket}/{path*}"), [&context](const HttpRequest& request) {
        const QString bucket = request.params.value(QStringLiteral("bucket"));
        const QString path = request.params.value(QStringLiteral("path"));
        if (!storageValidKey(bucket, path))
            return storageError(400, "InvalidKey", "Invalid key");
        if (!storageTokenAllows(context, request, bucket, path, "upload"))
            return storageError(400, "InvalidSignature", "The signature is invalid or has expired");
        HttpResponse stored = storageUpload(context, request, QString(), false);
        if (stored.status == 200)
            standInCaptureUploaded(context, bucket, path);
        return stored;
    });

    // The signed address of a message's file, for the room's members.
    router.add("GET", QStringLiteral("/api/v1/chat/media/{id}/signed-url"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const auto message = context.store.messageById(request.params.value(QStringLiteral("id")));
        if (!message || !context.store.isParticipant(jsonString(*message, "room_id"), user.userId)
            || !storedMessageReaches(*message, user.userId))
            return HttpResponse::json(404, Json{{"detail", "Message not found"}});
        const QString path = storageChatObjectPath(jsonString(*message, "file_url"));
        if (path.isEmpty() || !storageValidKey(QStringLiteral("documents"), path)
            || !context.store.objectExists(QStringLiteral("documents"), path))
            return HttpResponse::json(404, Json{{"detail", "Media not found"}});
        const qint64 expiresIn = 3600;
        const QByteArray token = storageSignToken(context, QStringLiteral("documents"), path, expiresIn, "read");
        const QString base = QStringLiteral("http://") + QString::fromLatin1(request.header("Host"));
        return HttpResponse::json(200, Json{{"url", toStd(base + QStringLiteral("/storage/v1/object/sign/")
                                                          + storageEncodedKey(QStringLiteral("documents"), path)
                                                          + QStringLiteral("?token=") + QString::fromLatin1(token))},
                                            {"expires_in", expiresIn}});
    }));

    router.add("GET", QStringLiteral("/storage/v1/object/public/{bucket}/{path*}"), [&context](const HttpRequest& request) {
        const QString bucket = request.params.value(QStringLiteral("bucket"));
        if (!context.settings.publicBuckets.contains(bucket))
            return storageError(400, "not_found", "Bucket not found");
        return storageDownload(context, bucket, request.params.value(QStringLiteral("path")));
    });

    router.add("GET", QStringLiteral("/storage/v1/object/authenticated/{bucket}/{path*}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext&) {
        return storageDownload(context, request.params.value(QStringLiteral("bucket")), request.params.value(QStringLiteral("path")));
    }));

    router.add("POST", QStringLiteral("/storage/v1/object/{bucket}/{path*}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        return storageUpload(context, request, user.userId, false);
    }));
    router.add("PUT", QStringLiteral("/storage/v1/object/{bucket}/{path*}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        return storageUpload(context, request, user.userId, true);
    }));
    router.add("GET", QStringLiteral("/storage/v1/object/{bucket}/{path*}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext&) {
        return storageDownload(context, request.params.value(QStringLiteral("bucket")), request.params.value(QStringLiteral("path")));
    }));
    router.add("DELETE", QStringLiteral("/storage/v1/object/{bucket}/{path*}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        const QString bucket = request.params.value(QStringLiteral("bucket"));
        const QString path = request.params.value(QStringLiteral("path"));
        const auto object = context.store.object(bucket, path);
        if (!object)
            return storageError(404, "not_found", "Object not found");
        if (!object->ownerId.isEmpty() && object->ownerId != user.userId)
            return storageError(403, "Unauthorized", "Only the owner may delete this object");
        context.store.removeObject(bucket, path);
        return HttpResponse::json(200, Json{{"message", "Successfully deleted"}});
    }));
}

} // namespace tolvik::devbackend

namespace tolvik::devbackend {

QString storageSignedUploadLink(ApiContext& context, const QString& bucket, const QString& path)
{
    return QStringLiteral("/object/upload/sign/") + storageEncodedKey(bucket, path) + QStringLiteral("?token=")
        + QString::fromLatin1(storageSignToken(context, bucket, path, 7200, "upload"));
}

QString storageSignedFileLink(ApiContext& context, const QString& bucket, const QString& path, qint64 expiresIn)
{
    return QStringLiteral("/storage/v1/object/files/") + storageEncodedKey(bucket, path) + QStringLiteral("?token=")
        + QString::fromLatin1(storageSignToken(context, bucket, path, expiresIn, "read"))
        // Every signing gives a new address, as a signing service's do.
        + QStringLiteral("&sig=") + newUuid();
}

// Shared with the chat media routes.
bool storageReadTokenAllows(ApiContext& context, const HttpRequest& request, const QString& bucket, const QString& path)
{
    return storageTokenAllows(context, request, bucket, path, "read");
}

QString storageUploadSafeName(const QString& fileName)
{
    QString name;
    for (const QChar c : fileName)
        name.append(c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('/') || c == QLatin1Char('\\')
                        ? QLatin1Char('_')
                        : c);
    name = name.trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("file");
    return name.left(200);
}

QString storageMessageObjectPath(const QString& fileUrl)
{
    return storageChatObjectPath(fileUrl);
}

} // namespace tolvik::devbackend

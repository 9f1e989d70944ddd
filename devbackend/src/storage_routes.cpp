// Object storage under "/storage/v1/object", kept in the store's database.
#include "api_context.h"
#include "jwt.h"
#include "store.h"

#include <nlohmann/json.hpp>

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

HttpResponse storageUpload(ApiContext& context, const HttpRequest& request, const AuthContext& user, bool update)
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
    context.store.putObject(bucket, path, StoredObject{user.userId, QString::fromUtf8(contentType), data, nowMicros()});
    return HttpResponse::json(200, Json{{"Key", toStd(bucket + QLatin1Char('/') + path)}, {"Id", toStd(newUuid())}});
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
        const auto body = parseJson(request.body);
        qint64 expiresIn = 3600;
        if (body && body->is_object() && body->contains("expiresIn") && (*body)["expiresIn"].is_number_integer())
            expiresIn = (*body)["expiresIn"].get<qint64>();
        if (expiresIn < 1)
            return storageError(400, "InvalidRequest", "expiresIn must be positive");
        const qint64 now = nowMicros() / 1000000;
        const QString key = bucket + QLatin1Char('/') + path;
        const QByteArray token = Jwt::sign(Json{{"url", toStd(key)}, {"iat", now}, {"exp", now + expiresIn}},
                                           context.auth.jwtSecret());
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(bucket)) + QLatin1Char('/')
            + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
        return HttpResponse::json(200, Json{{"signedURL", toStd(QStringLiteral("/object/sign/") + encoded
                                                                 + QStringLiteral("?token=") + QString::fromLatin1(token))}});
    }));

    router.add("GET", QStringLiteral("/storage/v1/object/sign/{bucket}/{path*}"), [&context](const HttpRequest& request) {
        const QString bucket = request.params.value(QStringLiteral("bucket"));
        const QString path = request.params.value(QStringLiteral("path"));
        const auto claims = Jwt::verify(request.queryValue(QStringLiteral("token")).toLatin1(), context.auth.jwtSecret(),
                                        nowMicros() / 1000000);
        if (!claims || jsonString(*claims, "url") != bucket + QLatin1Char('/') + path)
            return storageError(400, "InvalidSignature", "The signature is invalid or has expired");
        return storageDownload(context, bucket, path);
    });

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
        return storageUpload(context, request, user, false);
    }));
    router.add("PUT", QStringLiteral("/storage/v1/object/{bucket}/{path*}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& user) {
        return storageUpload(context, request, user, true);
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

#pragma once

#include <QString>

namespace tolvik::devbackend {

struct ApiContext;
struct HttpRequest;

// "/object/upload/sign/<bucket>/<path>?token=<token>" (below "/storage/v1"):
// an upload link for one object, valid for two hours, usable without a bearer.
QString storageSignedUploadLink(ApiContext& context, const QString& bucket, const QString& path);

// "/storage/v1/object/files/<bucket>/<path>?token=<token>": a signed read of one stored file,
// valid `expiresIn` seconds, with range reads; a bad signature gets an HTML page (status 200).
QString storageSignedFileLink(ApiContext& context, const QString& bucket, const QString& path, qint64 expiresIn);

// Whether the request carries a signed read token for the object.
bool storageReadTokenAllows(ApiContext& context, const HttpRequest& request, const QString& bucket, const QString& path);
// One storage key segment made from a user's file name ("file" when nothing usable is left).
QString storageUploadSafeName(const QString& fileName);
// The "documents" object path of a message's file reference (empty when none).
QString storageMessageObjectPath(const QString& fileUrl);

} // namespace tolvik::devbackend

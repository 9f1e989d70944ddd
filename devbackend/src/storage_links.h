#pragma once

#include <QString>

namespace tolvik::devbackend {

struct ApiContext;
struct HttpRequest;

// "/object/upload/sign/<bucket>/<path>?token=<token>" (below "/storage/v1"):
// an upload link for one object, valid for two hours, usable without a bearer.
QString storageSignedUploadLink(ApiContext& context, const QString& bucket, const QString& path);

// Whether the request carries a signed read token for the object.
bool storageReadTokenAllows(ApiContext& context, const HttpRequest& request, const QString& bucket, const QString& path);
// One storage key segment made from a user's file name ("file" when nothing usable is left).
QString storageUploadSafeName(const QString& fileName);
// The "documents" object path of a message's file reference (empty when none).
QString storageMessageObjectPath(const QString& fileUrl);

} // namespace tolvik::devbackend

#pragma once

#include <QString>

namespace tolvik::devbackend {

struct ApiContext;

// "/object/upload/sign/<bucket>/<path>?token=<token>" (below "/storage/v1"):
// an upload link for one object, valid for two hours, usable without a bearer.
QString storageSignedUploadLink(ApiContext& context, const QString& bucket, const QString& path);

} // namespace tolvik::devbackend

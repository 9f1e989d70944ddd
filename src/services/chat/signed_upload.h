#pragma once

#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QUrl>

#include <functional>

namespace tolvik {

class HttpTransport;

inline constexpr qint64 kSignedUploadTimeoutMs = 60000;

// Puts a file to the signed upload link the backend handed out ("path" and
// "upload_url") as a multipart form: "cacheControl" and one file part named
// after the last segment of "path"; "x-upsert: false". `onProgress` gets the
// sent fraction 0..1. A refused answer, a time-out or a transport failure is
// thrown as the HTTP client's DioException (carrying the response when there
// was one); a link without both texts or a bad content type fails before sending.
[[nodiscard]] QCoro::Task<void> uploadToSignedLink(Json link, QString filePath, QString contentType,
                                                   std::function<void(double)> onProgress = {},
                                                   HttpTransport* transport = nullptr);

// Streams the file as the raw body of a PUT to a signed upload URL.
[[nodiscard]] QCoro::Task<void> uploadFileToSignedUrl(QUrl url, QString filePath, QString contentType,
                                                      HttpTransport* transport = nullptr);

} // namespace tolvik

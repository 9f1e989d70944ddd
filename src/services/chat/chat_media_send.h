#pragma once

#include "models/chat/media/media_preview_rules.h"

#include <QString>

#include <exception>
#include <optional>

namespace tolvik {

// Rules shared by everything that sends chat media: the declared content
// type, which upload failures are worth another try, which mean the file is
// too large, album ids and caption editing. No input or output.

// The MIME type an upload of `fileName` declares, by its extension (the text
// after the last "."; a name without one is taken whole), any letter case;
// "application/octet-stream" for anything unknown.
QString chatUploadContentType(const QString& fileName);

// True when the failed upload may succeed on a later try: a backend refusal
// without a status or with 5xx, a time-out, a dropped or refused connection,
// a server error answer; never a 4xx answer, a certificate failure or a
// cancelled request.
bool isTransientUploadError(const std::exception_ptr& error);
bool isTransientUploadError(const std::exception& error);

// True when storage refused the upload for its size: an answer of the upload
// client with status 413, or whose body names the size limit or a
// "statusCode" of 413. A BackendApiException never is; its callers test 413.
bool isTooLargeUploadError(const std::exception_ptr& error);
bool isTooLargeUploadError(const std::exception& error);

// "album_<now in microseconds>" for more than one image sent together;
// none for one or none.
std::optional<QString> albumIdForBatch(int imageCount);


} // namespace tolvik

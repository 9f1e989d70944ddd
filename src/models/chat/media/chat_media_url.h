#pragma once

#include "utils/json/json_fwd.h"

#include <QString>

#include <optional>

namespace tolvik {

// A bare chat storage path ("chat_uploads/..." or "documents/<a>/<b>", no ".."
// segment) becomes the public storage URL of the configured service; anything
// else, or a bare path without a configured service, passes unchanged.
std::optional<QString> chatMediaUrl(const std::optional<QString>& reference);
// Back again: the public URL of a bare chat path gives the path; anything
// else (and everything while no storage service is configured) passes unchanged.
std::optional<QString> chatMediaPath(const std::optional<QString>& reference);

// The fetchable URL of a file someone else sent, or none: bare paths as
// chatMediaUrl, https URLs, and storage URLs of the configured service (same
// scheme, host and port, path under "/storage/v1/"). Never fails.
std::optional<QString> receivedMediaUrl(const Json& reference);
// A web URL with a host, or a stored document path ("documents/..." or
// "chat_uploads/..." with at least three clean segments), unchanged; else none.
std::optional<QString> receivedDocumentUrl(const Json& reference);
// Whether the address names a file on this device rather than a remote one.
bool isLocalDeviceMediaPath(const std::optional<QString>& reference);

class StableMediaCacheKey
{
public:
    StableMediaCacheKey() = delete;

    // The cache key of a stored file's URL: its bucket and object path, so that
    // re-signed URLs of one file compare equal; rendered images keep their
    // size and format parameters. Other URLs are their own key.
    static QString stableKey(const QString& url);
};

} // namespace tolvik

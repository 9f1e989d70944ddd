#pragma once

#include "models/chat/messages/link_preview.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace tolvik {

// The preview of a page that could not be fetched or read: a title from the
// address (its path, else its host, cut at 80), the host without "www." as
// site name and the site's "/favicon.ico".
LinkPreview fallbackLinkPreview(const QUrl& url);

// Reads a page's title, description, image, site name and icon (Open Graph
// and Twitter tags first, then the plain ones). Addresses are resolved
// against pageUrl; only http and https ones are kept. Missing fields are
// filled from the fallback preview. Pages come from anyone, so reading is
// bounded: at most 1 MiB is read, the page is cut where it nests deeper than
// 256 elements, and a page whose parse takes more than 48 MB or 300 ms gives
// the fallback. Still CPU work: call it off the UI thread.
LinkPreview readLinkPreviewPage(const QByteArray& html, const QUrl& pageUrl);

} // namespace tolvik

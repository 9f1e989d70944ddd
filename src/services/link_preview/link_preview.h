#pragma once

#include "models/chat/messages/link_preview.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace tolvik {

// The preview of a page that could not be fetched or read: `titleFromUrl` of
// the link, the host without "www." as site name and the host's "/favicon.ico".
LinkPreview fallbackLinkPreview(const QString& link);

// Reads a page's title, description, image, site name and icon (Open Graph
// and Twitter tags first, then the plain ones), as LinkPage reads it. The image
// and the icon are resolved against `link`; only http and https ones are kept.
// Still CPU work (up to the parse's bounds): call it off the UI thread.
LinkPreview readLinkPreviewPage(const QByteArray& html, const QString& link);

} // namespace tolvik

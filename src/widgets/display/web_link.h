#pragma once

#include "core/links/desktop_links.h"

#include <QString>

#include <functional>

class QUrl;
class QWidget;

namespace tolvik {

// A product page that only works in a real browser: an http(s) address on one
// of the app hosts whose path is "/oauth/device" or "/oauth/consent" or lies below one.
bool isWebOnlyLink(const QString& address);
// Hands the address to the system browser; false when that failed.
bool openWebOnlyLink(const QString& address);

// The in-app browser view. Until a web view exists it hands the address to
// the system browser; tests replace it (an empty function restores that).
bool openInAppBrowser(const QUrl& address);
void setInAppBrowserOpener(std::function<bool(const QUrl&)> opener);

// Shows `message` in the window's snack bar when `opened` is false.
void sayIfNotOpened(QWidget* context, bool opened, const QString& message = QStringLiteral("Could not open the link."));

} // namespace tolvik

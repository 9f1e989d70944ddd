#pragma once

#include <QString>

#include <functional>

class QUrl;

namespace tolvik {

// The one opener of outside links for the whole app: http, https, mailto and
// tel addresses (scheme in any case) go to the desktop; anything else gives
// false without asking it. False too when the desktop could not open it.
bool openExternalLink(const QString& text);
// Opens an http or https address with a host outside the app; false for any
// other address (without trying) or when the desktop could not open it.
bool openWebLink(const QString& url);
// Replaces how addresses are opened (tests); an empty function restores the desktop's.
void setWebLinkOpener(std::function<bool(const QUrl&)> opener);

// A valid http or https address with a host.
bool isHttpAddress(const QUrl& url);
// Hands the address to the desktop (or the replaced opener); false when that failed.
bool handToDesktop(const QUrl& address);

} // namespace tolvik

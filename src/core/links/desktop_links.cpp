#include "core/links/desktop_links.h"

#include <QDesktopServices>
#include <QUrl>

namespace tolvik {
namespace {

std::function<bool(const QUrl&)>& desktopLinkOpener()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

} // namespace

bool handToDesktop(const QUrl& address)
{
    try {
        if (const auto& opener = desktopLinkOpener())
            return opener(address);
        return QDesktopServices::openUrl(address);
    } catch (...) {
        return false;
    }
}

bool isHttpAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool openExternalLink(const QString& text)
{
    const QUrl parsed(text.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme != u"http" && scheme != u"https" && scheme != u"mailto" && scheme != u"tel")
        return false;
    return handToDesktop(parsed);
}

bool openWebLink(const QString& url)
{
    if (!isHttpAddress(QUrl(url.trimmed(), QUrl::StrictMode)))
        return false;
    return openExternalLink(url);
}

void setWebLinkOpener(std::function<bool(const QUrl&)> opener)
{
    desktopLinkOpener() = std::move(opener);
}

} // namespace tolvik

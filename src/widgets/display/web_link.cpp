#include "widgets/display/web_link.h"

#include "core/links/internal_links.h"
#include "widgets/common/snack_bar_host.h"

#include <QDesktopServices>
#include <QUrl>

namespace tolvik {
namespace {

std::function<bool(const QUrl&)>& webLinkOpener()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

std::function<bool(const QUrl&)>& webLinkInAppOpener()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

bool webLinkHandToDesktop(const QUrl& address)
{
    try {
        if (const auto& opener = webLinkOpener())
            return opener(address);
        return QDesktopServices::openUrl(address);
    } catch (...) {
        return false;
    }
}

bool webLinkIsHttp(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

} // namespace

bool openExternalLink(const QString& text)
{
    const QUrl parsed(text.trimmed(), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme != u"http" && scheme != u"https" && scheme != u"mailto" && scheme != u"tel")
        return false;
    return webLinkHandToDesktop(parsed);
}

bool openWebLink(const QString& url)
{
    if (!webLinkIsHttp(QUrl(url.trimmed(), QUrl::StrictMode)))
        return false;
    return openExternalLink(url);
}

void setWebLinkOpener(std::function<bool(const QUrl&)> opener)
{
    webLinkOpener() = std::move(opener);
}

bool isWebOnlyLink(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!webLinkIsHttp(url) || !isInternalAppHost(url.host().toLower()))
        return false;
    const QString path = url.path();
    for (const QLatin1String prefix : {QLatin1String("/oauth/device"), QLatin1String("/oauth/consent")}) {
        if (path == prefix || path.startsWith(prefix + QLatin1Char('/')))
            return true;
    }
    return false;
}

bool openWebOnlyLink(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    return openExternalLink(address);
}

bool openInAppBrowser(const QUrl& address)
{
    if (!webLinkIsHttp(address))
        return false;
    try {
        if (const auto& opener = webLinkInAppOpener())
            return opener(address);
    } catch (...) {
        return false;
    }
    return webLinkHandToDesktop(address);
}

void setInAppBrowserOpener(std::function<bool(const QUrl&)> opener)
{
    webLinkInAppOpener() = std::move(opener);
}

void sayIfNotOpened(QWidget* context, bool opened, const QString& message)
{
    if (opened)
        return;
    if (SnackBarHost* snacks = SnackBarHost::forWidget(context))
        snacks->show({message, {}, {}, 4000});
}

} // namespace tolvik

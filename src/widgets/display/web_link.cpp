#include "widgets/display/web_link.h"

#include "core/links/internal_links.h"
#include "widgets/common/snack_bar_host.h"

#include <QUrl>

namespace tolvik {
namespace {

std::function<bool(const QUrl&)>& webLinkInAppOpener()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

} // namespace

bool isWebOnlyLink(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!isHttpAddress(url) || !isInternalAppHost(url.host().toLower()))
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
    if (!isHttpAddress(address))
        return false;
    try {
        if (const auto& opener = webLinkInAppOpener())
            return opener(address);
    } catch (...) {
        return false;
    }
    return handToDesktop(address);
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

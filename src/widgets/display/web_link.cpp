#include "widgets/display/web_link.h"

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

} // namespace

bool openWebLink(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || parsed.host().isEmpty())
        return false;
    if (const auto& opener = webLinkOpener())
        return opener(parsed);
    return QDesktopServices::openUrl(parsed);
}

void setWebLinkOpener(std::function<bool(const QUrl&)> opener)
{
    webLinkOpener() = std::move(opener);
}

void sayIfNotOpened(QWidget* context, bool opened, const QString& message)
{
    if (opened)
        return;
    if (SnackBarHost* snacks = SnackBarHost::forWidget(context))
        snacks->show({message, {}, {}, 4000});
}

} // namespace tolvik

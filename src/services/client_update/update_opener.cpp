#include "services/client_update/update_opener.h"

#include "platform/host_channels.h"
#include "services/backend/client_identity.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"

#include <QDesktopServices>

namespace tolvik {

namespace {

[[nodiscard]] QCoro::Task<void> updateOpenerAskHost()
{
    co_await HostChannels::instance().invoke(QStringLiteral("tolvik/updates"), QStringLiteral("checkForUpdates"),
                                             Json::object());
}

void updateOpenerLogUnavailable(const char* why)
{
    qCInfo(logCategory("client_update")) << "desktop updater unavailable:" << why;
}

} // namespace

UpdateOpeners defaultUpdateOpeners()
{
    UpdateOpeners openers;
    openers.checkForUpdates = [] { return updateOpenerAskHost(); };
    openers.openExternal = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return openers;
}

QCoro::Task<bool> openUpdate(std::optional<QString> updateUrl, UpdateOpeners openers)
{
    if (openers.checkForUpdates) {
        bool checked = false;
        try {
            auto check = openers.checkForUpdates();
            co_await std::move(check);
            checked = true;
        } catch (const std::exception& error) {
            updateOpenerLogUnavailable(error.what());
        } catch (...) {
            updateOpenerLogUnavailable("non-standard exception");
        }
        if (checked)
            co_return true;
    }
    if (!updateUrl || !isAllowedUpdateUrl(*updateUrl) || !openers.openExternal)
        co_return false;
    try {
        co_return openers.openExternal(QUrl(*updateUrl));
    } catch (...) {
        co_return false;
    }
}

} // namespace tolvik

#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace tolvik {

// How an update is reached; tests replace both.
struct UpdateOpeners
{
    // Asks the desktop updater to check (host channel "tolvik/updates",
    // "checkForUpdates"); throws when there is none or it fails.
    std::function<QCoro::Task<void>()> checkForUpdates;
    // Opens an address in the browser or store; false when nothing opened.
    std::function<bool(const QUrl&)> openExternal;
};

UpdateOpeners defaultUpdateOpeners();

// The desktop updater first; if that fails, the update address, only when
// isAllowedUpdateUrl accepts it. True when some way to update opened.
[[nodiscard]]
QCoro::Task<bool> openUpdate(std::optional<QString> updateUrl, UpdateOpeners openers = defaultUpdateOpeners());

} // namespace tolvik

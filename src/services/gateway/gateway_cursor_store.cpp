#include "services/gateway/gateway_cursor_store.h"

#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"

namespace tolvik {

SharedPrefsGatewayCursorStore::SharedPrefsGatewayCursorStore(std::optional<QString> userId)
    : _key(keyFor(userId))
{
}

QString SharedPrefsGatewayCursorStore::keyFor(const std::optional<QString>& userId)
{
    QString key = QStringLiteral("gateway_inbox_cursor");
    if (userId && !userId->isEmpty())
        key += QLatin1Char('_') + *userId;
    return key;
}

std::optional<QString> SharedPrefsGatewayCursorStore::read()
{
    try {
        return Preferences::instance().getString(_key);
    } catch (...) {
        // No cursor: the gateway catches up from the start, which loses nothing.
        logCaughtFailure(logCategory("gateway"), "reading the gateway cursor");
        return std::nullopt;
    }
}

void SharedPrefsGatewayCursorStore::write(const QString& cursor)
{
    try {
        Preferences::instance().setString(_key, cursor);
    } catch (...) {
        logCaughtFailure(logCategory("gateway"), "saving the gateway cursor");
    }
}

void SharedPrefsGatewayCursorStore::clear()
{
    try {
        Preferences::instance().remove(_key);
    } catch (...) {
        logCaughtFailure(logCategory("gateway"), "clearing the gateway cursor");
    }
}

} // namespace tolvik

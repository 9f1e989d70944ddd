#include "services/chat/share/share_staging.h"

#include "utils/logging/logging.h"
#include "utils/prefs/preferences.h"

#include <stdexcept>
#include <utility>

namespace tolvik {

void ChatShareStagingStore::stage(const QString& roomId, Json payload)
{
    _roomId = roomId;
    _payload = std::move(payload);
    Q_EMIT staged();
}

bool ChatShareStagingStore::isPendingFor(const QString& roomId) const
{
    return _payload && _roomId == roomId;
}

std::optional<Json> ChatShareStagingStore::consumeFor(const QString& roomId)
{
    if (!isPendingFor(roomId))
        return std::nullopt;
    std::optional<Json> payload = std::move(_payload);
    _payload.reset();
    _roomId.reset();
    return payload;
}

void ShareDraftStore::save(const Json& payload, Preferences* prefs)
{
    Preferences& store = prefs ? *prefs : Preferences::instance();
    try {
        store.setString(QString::fromLatin1(kKey), QString::fromStdString(payload.dump()));
    } catch (const std::exception& error) {
        logWarning("share.draft", QStringLiteral("not saved: ") + QString::fromUtf8(error.what()));
    }
}

void ShareDraftStore::clear(bool reportErrors, Preferences* prefs)
{
    Preferences& store = prefs ? *prefs : Preferences::instance();
    store.remove(QString::fromLatin1(kKey));
    if (store.flush())
        return;
    logWarning("share.draft", QStringLiteral("the draft's removal was not written"));
    if (reportErrors)
        throw std::runtime_error("The share draft could not be deleted");
}

namespace {

std::optional<Json>& shareHandoffSlotValue()
{
    static std::optional<Json> value;
    return value;
}

} // namespace

void ShareHandoffSlot::put(Json handoff)
{
    shareHandoffSlotValue() = std::move(handoff);
}

std::optional<Json> ShareHandoffSlot::take()
{
    return std::exchange(shareHandoffSlotValue(), std::nullopt);
}

} // namespace tolvik

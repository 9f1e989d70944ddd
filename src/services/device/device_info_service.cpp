#include "services/device/device_info_service.h"

#include "utils/prefs/preferences.h"

#include <QUuid>

#include <stdexcept>

namespace tolvik {
namespace device_info_detail {

class PreferencesDeviceIdStore final : public DeviceIdStore
{
public:
    QCoro::Task<std::optional<QString>> readText(QString key) override
    {
        co_return Preferences::instance().getString(key);
    }

    QCoro::Task<void> writeText(QString key, QString value) override
    {
        Preferences::instance().setString(key, value);
        // An id that did not reach the disk would change at the next start.
        if (!Preferences::instance().flush())
            throw std::runtime_error("the preferences file could not be written");
        co_return;
    }
};

QString newDeviceId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

[[nodiscard]] QCoro::Task<QString> loadDeviceId(std::shared_ptr<DeviceIdStore> store,
                                                std::shared_ptr<std::optional<QString>> known)
{
    QString id;
    try {
        std::optional<QString> stored = co_await store->readText(QString::fromLatin1(DeviceInfoService::kDeviceIdKey));
        if (stored && !stored->isEmpty()) {
            id = *stored;
        } else {
            const std::optional<QString> legacy =
                co_await store->readText(QString::fromLatin1(DeviceInfoService::kLegacyDeviceIdKey));
            id = legacy && !legacy->isEmpty() ? *legacy : newDeviceId();
            co_await store->writeText(QString::fromLatin1(DeviceInfoService::kDeviceIdKey), id);
        }
    } catch (...) {
        id = newDeviceId();
    }
    *known = id;
    co_return id;
}

[[nodiscard]] QCoro::Task<QString> knownDeviceId(QString id)
{
    co_return id;
}

} // namespace device_info_detail

DeviceInfoService::DeviceInfoService(std::shared_ptr<DeviceIdStore> store)
    : _store(store ? std::move(store) : std::make_shared<device_info_detail::PreferencesDeviceIdStore>())
    , _known(std::make_shared<std::optional<QString>>())
{
}

DeviceInfoService& DeviceInfoService::instance()
{
    static DeviceInfoService service;
    return service;
}

QCoro::Task<QString> DeviceInfoService::getDeviceId()
{
    if (*_known)
        return device_info_detail::knownDeviceId(**_known);
    return _loading.run([this] { return device_info_detail::loadDeviceId(_store, _known); });
}

} // namespace tolvik

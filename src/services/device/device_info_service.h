#pragma once

#include "utils/async/shared_result.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <memory>
#include <optional>

namespace tolvik {

// Where the device id is kept. Either call may throw; the service then answers
// an id that is not stored.
class DeviceIdStore
{
public:
    virtual ~DeviceIdStore() = default;
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> readText(QString key) = 0;
    [[nodiscard]] virtual QCoro::Task<void> writeText(QString key, QString value) = 0;
};

// The stable id of this installation: sent with push registration and chat
// sends, and used to tell this device from the user's others. Once stored it
// survives restarts; within one process it never changes.
class DeviceInfoService
{
public:
    static constexpr const char* kDeviceIdKey = "brisko_device_id";
    static constexpr const char* kLegacyDeviceIdKey = "brisko.device_id";

    // Null store: the process Preferences.
    explicit DeviceInfoService(std::shared_ptr<DeviceIdStore> store = nullptr);

    static DeviceInfoService& instance();

    // Never fails. Concurrent callers share one load.
    [[nodiscard]] QCoro::Task<QString> getDeviceId();

private:
    [[nodiscard]] QCoro::Task<QString> load();

    std::shared_ptr<DeviceIdStore> _store;
    std::shared_ptr<std::optional<QString>> _known;
    SharedResult<QString> _loading;
};

} // namespace tolvik

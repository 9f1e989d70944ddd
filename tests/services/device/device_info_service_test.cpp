#include "services/device/device_info_service.h"
#include "support/wait_for_task.h"
#include "utils/async/completer.h"
#include "utils/prefs/preferences.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <map>
#include <stdexcept>

namespace tolvik {
namespace {

// An in-memory store that counts reads, can hold reads until released, and can fail.
class ScriptedDeviceIdStore final : public DeviceIdStore
{
public:
    QCoro::Task<std::optional<QString>> readText(QString key) override
    {
        ++reads;
        if (gate)
            co_await gate->task();
        if (failReads)
            throw std::runtime_error("store unavailable");
        const auto it = values.find(key);
        co_return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
    }
    QCoro::Task<void> writeText(QString key, QString value) override
    {
        if (failWrites)
            throw std::runtime_error("store unavailable");
        values[key] = value;
        co_return;
    }

    std::map<QString, QString> values;
    int reads = 0;
    bool failReads = false;
    bool failWrites = false;
    std::optional<Completer<void>> gate;
};

bool isUuidV4(const QString& text)
{
    const QUuid uuid(text);
    return !uuid.isNull() && uuid.version() == QUuid::Random;
}

} // namespace

TEST(DeviceInfoService, FreshInstallStoresOneIdThatSurvivesARestart)
{
    Preferences::resetForTesting();
    QString first;
    {
        DeviceInfoService service; // the process Preferences
        first = test::waitForTask(service.getDeviceId());
        EXPECT_TRUE(isUuidV4(first)) << first.toStdString();
        EXPECT_EQ(test::waitForTask(service.getDeviceId()), first);
    }
    EXPECT_EQ(Preferences::instance().getString(QStringLiteral("brisko_device_id")), first);
    DeviceInfoService restarted;
    EXPECT_EQ(test::waitForTask(restarted.getDeviceId()), first);
    Preferences::resetForTesting();
}

TEST(DeviceInfoService, OlderKeyIsTakenOverAndCopied)
{
    auto store = std::make_shared<ScriptedDeviceIdStore>();
    store->values[QStringLiteral("brisko.device_id")] = QStringLiteral("legacy-id");
    DeviceInfoService service(store);
    EXPECT_EQ(test::waitForTask(service.getDeviceId()), QStringLiteral("legacy-id"));
    EXPECT_EQ(store->values[QStringLiteral("brisko_device_id")], QStringLiteral("legacy-id"));

    // An empty current value does not hide the older one.
    auto emptyCurrent = std::make_shared<ScriptedDeviceIdStore>();
    emptyCurrent->values[QStringLiteral("brisko_device_id")] = QString();
    emptyCurrent->values[QStringLiteral("brisko.device_id")] = QStringLiteral("legacy-2");
    EXPECT_EQ(test::waitForTask(DeviceInfoService(emptyCurrent).getDeviceId()), QStringLiteral("legacy-2"));
}

TEST(DeviceInfoService, ConcurrentCallersShareOneLoad)
{
    auto store = std::make_shared<ScriptedDeviceIdStore>();
    store->values[QStringLiteral("brisko_device_id")] = QStringLiteral("stored-id");
    store->gate.emplace();
    DeviceInfoService service(store);
    auto first = service.getDeviceId();
    auto second = service.getDeviceId();
    EXPECT_EQ(store->reads, 1);
    store->gate->complete();
    EXPECT_EQ(test::waitForTask(std::move(first)), QStringLiteral("stored-id"));
    EXPECT_EQ(test::waitForTask(std::move(second)), QStringLiteral("stored-id"));
    EXPECT_EQ(test::waitForTask(service.getDeviceId()), QStringLiteral("stored-id"));
    EXPECT_EQ(store->reads, 1);
}

TEST(DeviceInfoService, FailingStoreGivesAnUnsavedIdThatStaysForTheProcess)
{
    for (const bool failOnWrite : {false, true}) {
        auto store = std::make_shared<ScriptedDeviceIdStore>();
        store->failReads = !failOnWrite;
        store->failWrites = failOnWrite;
        DeviceInfoService service(store);
        const QString id = test::waitForTask(service.getDeviceId());
        EXPECT_TRUE(isUuidV4(id));
        EXPECT_TRUE(store->values.empty());
        EXPECT_EQ(test::waitForTask(service.getDeviceId()), id);
    }
}

} // namespace tolvik

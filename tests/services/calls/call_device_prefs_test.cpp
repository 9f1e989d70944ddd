#include "services/calls/call_device_prefs.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"

#include "support/pump_until.h"
#include "support/fixtures/task_outcome.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

namespace tolvik {
namespace {

class CallDevicePrefsTest : public ::testing::Test
{
protected:
    CallDevicePrefs load(const QString& userId)
    {
        auto loaded = test::followTask(prefs.load(userId));
        EXPECT_TRUE(test::pumpUntil([&] { return loaded->done; }));
        return loaded->value.value_or(CallDevicePrefs{});
    }

    QTemporaryDir dir;
    Preferences store{dir.filePath(QStringLiteral("prefs.json"))};
    CallDevicePreferences prefs{store};
};

TEST_F(CallDevicePrefsTest, ANewUserGetsTheDefaultsAndNothingIsWritten)
{
    EXPECT_EQ(load(QStringLiteral("u1")), CallDevicePrefs{});
    EXPECT_TRUE(store.keys().isEmpty());
    EXPECT_EQ(CallDevicePrefs::keyFor(QString()), std::nullopt);
    EXPECT_EQ(CallDevicePrefs::keyFor(QStringLiteral("u1")), QStringLiteral("call-devices:u1"));
}

TEST_F(CallDevicePrefsTest, ALegacyCameraMovesToTheNewKeyAndTheOldKeysGo)
{
    store.setString(QStringLiteral("call_device_camera_u1"), QStringLiteral("cam-7"));
    store.setString(QStringLiteral("call_device_microphone_u1"), QString()); // empty counts as none
    store.setString(QStringLiteral("call_device_speaker_anonymous"), QStringLiteral("spk"));
    store.setString(QStringLiteral("call_device_camera_u2"), QStringLiteral("someone else's"));

    const CallDevicePrefs loaded = load(QStringLiteral("u1"));
    EXPECT_EQ(loaded.cameraId, QStringLiteral("cam-7"));
    EXPECT_EQ(loaded.microphoneId, std::nullopt);
    EXPECT_EQ(loaded.speakerId, std::nullopt);
    EXPECT_EQ(store.getString(QStringLiteral("call-devices:u1")),
              QStringLiteral(R"({"microphoneId":null,"speakerId":null,"cameraId":"cam-7","inputVolume":100,)"
                             R"("outputVolume":100,"peerVolumes":{}})"));
    EXPECT_FALSE(store.contains(QStringLiteral("call_device_camera_u1")));
    EXPECT_FALSE(store.contains(QStringLiteral("call_device_microphone_u1")));
    EXPECT_FALSE(store.contains(QStringLiteral("call_device_speaker_anonymous")));
    EXPECT_TRUE(store.contains(QStringLiteral("call_device_camera_u2")));
    // The stored value wins from now on.
    store.setString(QStringLiteral("call_device_camera_u1"), QStringLiteral("cam-old"));
    EXPECT_EQ(load(QStringLiteral("u1")).cameraId, QStringLiteral("cam-7"));
}

TEST_F(CallDevicePrefsTest, StoredTextIsReadLeniently)
{
    struct Case
    {
        const char* text;
        int input;
        std::optional<QString> microphone;
        QMap<QString, int> peers;
    };
    const Case cases[] = {
        {"{", 100, std::nullopt, {}},
        {"[1,2]", 100, std::nullopt, {}},
        {R"({"inputVolume":140})", 100, std::nullopt, {}},
        {R"({"inputVolume":-5})", 0, std::nullopt, {}},
        {R"({"inputVolume":62.5})", 63, std::nullopt, {}},
        {R"({"inputVolume":"loud"})", 100, std::nullopt, {}},
        {R"({"microphoneId":"","inputVolume":null})", 100, QString(), {}},
        {R"({"microphoneId":7,"peerVolumes":{"a":30.4,"b":"x","c":120}})", 100, std::nullopt,
         {{QStringLiteral("a"), 30}, {QStringLiteral("c"), 100}}},
        {R"({"peerVolumes":[1]})", 100, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        store.setString(QStringLiteral("call-devices:u1"), QString::fromUtf8(c.text));
        const CallDevicePrefs loaded = load(QStringLiteral("u1"));
        EXPECT_EQ(loaded.inputVolume, c.input) << c.text;
        EXPECT_EQ(loaded.microphoneId, c.microphone) << c.text;
        EXPECT_EQ(loaded.peerVolumes, c.peers) << c.text;
        EXPECT_EQ(loaded.outputVolume, 100) << c.text;
    }
}

TEST_F(CallDevicePrefsTest, TwoUpdatesStartedTogetherBothLand)
{
    auto speaker = test::followTask(prefs.update(QStringLiteral("u1"), [](CallDevicePrefs p) {
        p.speakerId = QStringLiteral("spk-2");
        return p;
    }));
    auto volume = test::followTask(prefs.update(QStringLiteral("u1"), [](CallDevicePrefs p) {
        p.outputVolume = 35;
        return p;
    }));
    auto peer = test::followTask(prefs.savePeerVolume(QStringLiteral("u1"), QStringLiteral("bob"), 30));
    ASSERT_TRUE(test::pumpUntil([&] { return speaker->done && volume->done && peer->done; }));
    const CallDevicePrefs stored = load(QStringLiteral("u1"));
    EXPECT_EQ(stored.speakerId, QStringLiteral("spk-2"));
    EXPECT_EQ(stored.outputVolume, 35);
    EXPECT_EQ(stored.peerVolumes.value(QStringLiteral("bob")), 30);

    auto back = test::followTask(prefs.savePeerVolume(QStringLiteral("u1"), QStringLiteral("bob"), 100));
    ASSERT_TRUE(test::pumpUntil([&] { return back->done; }));
    EXPECT_FALSE(load(QStringLiteral("u1")).peerVolumes.contains(QStringLiteral("bob")));
}

TEST_F(CallDevicePrefsTest, AFailedChangeFailsOnlyItsOwnCaller)
{
    auto broken = test::followTask(prefs.update(QStringLiteral("u1"), [](CallDevicePrefs) -> CallDevicePrefs {
        throw std::runtime_error("change broke");
    }));
    auto next = test::followTask(prefs.update(QStringLiteral("u1"), [](CallDevicePrefs p) {
        p.inputVolume = 20;
        return p;
    }));
    ASSERT_TRUE(test::pumpUntil([&] { return broken->done && next->done; }));
    EXPECT_TRUE(broken->error);
    EXPECT_FALSE(next->error);
    EXPECT_EQ(load(QStringLiteral("u1")).inputVolume, 20);
}

TEST_F(CallDevicePrefsTest, WithoutAUserNothingIsStored)
{
    auto update = test::followTask(prefs.update(QString(), [](CallDevicePrefs p) {
        p.inputVolume = 5;
        return p;
    }));
    ASSERT_TRUE(test::pumpUntil([&] { return update->done; }));
    EXPECT_TRUE(store.keys().isEmpty());
    EXPECT_EQ(load(QString()), CallDevicePrefs{});
}

TEST(CallDevicePrefsValues, VolumesClampAndSavedDevicesMustBeAttached)
{
    EXPECT_EQ(CallDevicePrefs::clampVolume(62.5), 63);
    EXPECT_EQ(CallDevicePrefs::clampVolume(62.49), 62);
    EXPECT_EQ(CallDevicePrefs::clampVolume(-1), 0);
    EXPECT_EQ(CallDevicePrefs::clampVolume(1000), 100);
    const QStringList attached{QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_EQ(CallDevicePrefs::savedDeviceIfAttached(QStringLiteral("b"), attached), QStringLiteral("b"));
    EXPECT_EQ(CallDevicePrefs::savedDeviceIfAttached(QStringLiteral("c"), attached), std::nullopt);
    EXPECT_EQ(CallDevicePrefs::savedDeviceIfAttached(QString(), {QString()}), std::nullopt);

    CallDevicePrefs prefs;
    prefs.cameraId = QStringLiteral("cam");
    const CallDevicePrefs changed = prefs.copyWith({.inputVolume = 40});
    EXPECT_EQ(changed.cameraId, QStringLiteral("cam"));
    EXPECT_EQ(changed.inputVolume, 40);
    EXPECT_EQ(CallDevicePrefs::fromJson(changed.toJson()), changed);
    EXPECT_EQ(qHash(CallDevicePrefs::fromJson(changed.toJson())), qHash(changed));
}

} // namespace
} // namespace tolvik

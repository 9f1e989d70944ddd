#include "screens/update/client_update_gate.h"
#include "screens/update/update_required_screen.h"

#include "core/config/app_constants.h"
#include "platform/host_channels.h"
#include "providers/features/client_update_notifier.h"
#include "support/fixtures/devbackend_fixture.h"
#include "support/pump_until.h"
#include "support/fakes/recording_host_channels.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace tolvik {

namespace {

class ClientUpdateGateTest : public ::testing::Test
{
protected:
    void SetUp() override { AppConstants::setBackendUrl(backend.baseUrl().toString()); }

    std::unique_ptr<ClientUpdateNotifier> notifier(int build = 100)
    {
        ClientUpdateSources sources;
        sources.identity = ClientIdentity{QStringLiteral("macos"), QStringLiteral("1.0.0"), build};
        sources.prefs = &prefs;
        sources.fetchStatus = [] { return fetchClientStatus(AppConstants::backendUrl()); };
        return std::make_unique<ClientUpdateNotifier>(sources);
    }
    int statusRequests() { return int(backend->requestsTo(QStringLiteral("/api/v1/client/status")).size()); }
    template <typename W>
    W* find(QWidget& root, const char* name)
    {
        return root.findChild<W*>(QString::fromLatin1(name));
    }

    test::DevBackendFixture backend;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
};

TEST_F(ClientUpdateGateTest, StoredFloorCoversTheContentUntilTheBackendLowersIt)
{
    prefs.setString(ClientUpdateNotifier::prefsKey(), QStringLiteral(R"({"minimum_build": 101, "update_url": null})"));
    backend->setMinBuild(99);
    backend->overrideRoute("GET", QStringLiteral("/api/v1/client/status"),
                           devbackend::ScriptedAnswer{200, {}, R"({"minimum_build": 99})", 0, false, false, 1});
    auto updates = notifier(100);

    auto* content = new QLineEdit();
    content->setObjectName(QStringLiteral("draft"));
    ClientUpdateGate gate(content, *updates);
    gate.resize(900, 700);
    gate.show();
    // Before any network answer.
    EXPECT_TRUE(gate.isBlocking());
    EXPECT_FALSE(content->isEnabled());
    EXPECT_EQ(find<QLabel>(gate, "updateRequiredTitle")->text(), QStringLiteral("Update required"));
    EXPECT_TRUE(find<QLabel>(gate, "updateFailedCaption")->isHidden());

    ASSERT_TRUE(test::tryUntil([&] { return bool(!gate.isBlocking()); }, 5000));
    EXPECT_TRUE(content->isEnabled());
}

// A start above the floor makes no update page; a floor raised later still covers the
// content, and lowered again gives it back.
TEST_F(ClientUpdateGateTest, AFloorRaisedAfterAFreeStartCoversTheContent)
{
    backend->setMinBuild(99);
    auto updates = notifier(100);
    auto* content = new QLineEdit();
    ClientUpdateGate gate(content, *updates);
    gate.resize(900, 700);
    gate.show();
    ASSERT_TRUE(test::tryUntil([&] { return bool((statusRequests()) == (1)); }, 5000));
    ASSERT_TRUE(test::pumpUntil([&updates] { return !updates->isChecking(); }));
    EXPECT_FALSE(gate.isBlocking());
    EXPECT_TRUE(content->isEnabled());
    EXPECT_EQ(find<QLabel>(gate, "updateRequiredTitle"), nullptr);

    backend->setMinBuild(200);
    spawn(updates->check(), "update check");
    ASSERT_TRUE(test::tryUntil([&] { return bool(gate.isBlocking()); }, 5000));
    EXPECT_FALSE(content->isEnabled());
    ASSERT_NE(gate.screen(), nullptr);
    EXPECT_TRUE(gate.screen()->isVisible());
    EXPECT_EQ(find<QLabel>(gate, "updateRequiredTitle")->text(), QStringLiteral("Update required"));

    backend->setMinBuild(99);
    ASSERT_TRUE(test::pumpUntil([&updates] { return !updates->isChecking(); }));
    spawn(updates->check(), "update check");
    ASSERT_TRUE(test::tryUntil([&] { return bool(!gate.isBlocking()); }, 5000));
    EXPECT_TRUE(content->isEnabled());
}

TEST_F(ClientUpdateGateTest, UpdateNowWithoutUpdaterOrAllowedAddressShowsTheMenuHint)
{
    test::RecordingHostChannels host; // "tolvik/updates" answers nothing
    backend->setMinBuild(200);
    prefs.setString(ClientUpdateNotifier::prefsKey(),
                    QStringLiteral(R"({"minimum_build": 200, "update_url": "https://example.com/download"})"));
    auto updates = notifier(100);
    ClientUpdateGate gate(new QWidget(), *updates);
    gate.resize(900, 700);
    gate.show();
    ASSERT_TRUE(gate.isBlocking());

    QTest::mouseClick(find<AppButton>(gate, "updateNowButton"), Qt::LeftButton);
    ASSERT_TRUE(test::tryUntil([&] { return bool(gate.screen()->hasFailed()); }, 5000));
    EXPECT_FALSE(gate.screen()->isOpening());
    auto* caption = find<QLabel>(gate, "updateFailedCaption");
    EXPECT_FALSE(caption->isHidden());
    EXPECT_EQ(caption->text(), QStringLiteral("Choose Check for Updates… in the Tolvik menu."));
}

TEST_F(ClientUpdateGateTest, CheckAgainPressedTwiceSendsOneRequest)
{
    prefs.setString(ClientUpdateNotifier::prefsKey(), QStringLiteral(R"({"minimum_build": 300, "update_url": null})"));
    backend->setMinBuild(300);
    auto updates = notifier(100);
    ClientUpdateGate gate(new QWidget(), *updates);
    gate.resize(900, 700);
    gate.show();
    ASSERT_TRUE(test::tryUntil([&] { return bool((statusRequests()) == (1)); }, 5000)); // the start-up check
    ASSERT_TRUE(test::pumpUntil([&updates] { return !updates->isChecking(); }));
    ASSERT_TRUE(gate.isBlocking());

    backend->overrideRoute("GET", QStringLiteral("/api/v1/client/status"),
                           devbackend::ScriptedAnswer{200, {}, R"({"minimum_build": 1})", 300, false, false, 0});
    auto* again = find<AppButton>(gate, "checkAgainButton");
    QTest::mouseClick(again, Qt::LeftButton);
    EXPECT_TRUE(gate.screen()->isChecking());
    QTest::mouseClick(again, Qt::LeftButton);
    ASSERT_TRUE(test::tryUntil([&] { return bool(!gate.isBlocking()); }, 5000));
    EXPECT_FALSE(gate.screen()->isChecking());
    EXPECT_EQ(statusRequests(), 2);
}

} // namespace

} // namespace tolvik

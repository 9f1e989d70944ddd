#include "screens/settings/agents/browser_extension_card.h"
#include "providers/agents/browser_extension_pairing.h"
#include "services/browser_bridge/browser_bridge_local_server.h"
#include "services/browser_bridge/browser_bridge_pairing.h"

#include "support/fakes/fake_secure_store.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/themed_label.h"

#include <gtest/gtest.h>

#include <QUrl>
#include <QWebSocket>

namespace tolvik {
namespace {

class BrowserExtensionCardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        BrowserBridgeLocalServer::Options options;
        options.port = 0;
        options.allowedExtensionIds = QStringList{QStringLiteral("extid")};
        server = std::make_unique<BrowserBridgeLocalServer>(options);
        test::waitForTask(server->start());
        ASSERT_TRUE(server->started());
    }

    std::unique_ptr<BrowserExtensionCard> makeCard()
    {
        BrowserExtensionCard::Options options;
        options.pairing = std::make_shared<BrowserExtensionPairing>(server.get());
        options.showSecret = [this](QWidget*, QString secret) -> QCoro::Task<void> {
            shown.append(secret);
            co_return;
        };
        auto card = std::make_unique<BrowserExtensionCard>(options);
        test::waitForTask(card->refresh());
        return card;
    }

    QString note(const BrowserExtensionCard& card) const
    {
        return card.findChild<ThemedLabel*>(QStringLiteral("browser-extension-note"))->text();
    }

    test::FakeSecureStore store;
    std::unique_ptr<BrowserBridgeLocalServer> server;
    QStringList shown;
};

TEST_F(BrowserExtensionCardTest, PairingShowsANewSecretOnceAndDropsTheConnectedExtension)
{
    auto card = makeCard();
    EXPECT_EQ(card->pairButton()->label(), QStringLiteral("Pair extension"));

    QWebSocket extension(QStringLiteral("chrome-extension://extid"));
    extension.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(server->port())));
    ASSERT_TRUE(test::pumpUntil([&] { return server->extensionConnected(); }));

    test::waitForTask(card->renew());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(store.contents().value(BrowserBridgePairing::storeKey()), shown.first());
    EXPECT_FALSE(server->extensionConnected());
    EXPECT_EQ(card->pairButton()->label(), QStringLiteral("Reset secret"));

    // Resetting replaces the secret; the old one no longer pairs.
    test::waitForTask(card->renew());
    ASSERT_EQ(shown.size(), 2);
    EXPECT_NE(shown[0], shown[1]);
    EXPECT_EQ(store.contents().value(BrowserBridgePairing::storeKey()), shown[1]);
}

TEST_F(BrowserExtensionCardTest, WithoutAKeychainNothingIsShown)
{
    store.setUnavailable(true);
    auto card = makeCard();
    test::waitForTask(card->renew());
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(note(*card).contains(QStringLiteral("keychain")));
    EXPECT_EQ(card->pairButton()->label(), QStringLiteral("Pair extension"));
}

} // namespace
} // namespace tolvik

#include "galleries/gallery_screens.h"
#include "screens/settings/connectors/google_accounts_section.h"
#include "screens/settings/connectors/workspace_connection_card.h"

#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvik {
namespace {

std::unique_ptr<QWidget> connectorPageScreen(const QString& name)
{
    for (GalleryScreen& screen : galleryScreens()) {
        if (screen.name == name) {
            std::unique_ptr<QWidget> shown = screen.create();
            shown->show();
            return shown;
        }
    }
    return nullptr;
}

// The screens a person reviews must show the states they are named for.
TEST(ConnectorPageGalleries, GooglePageShowsTwoAccountsHereWithOneWaitingForGoogle)
{
    std::unique_ptr<QWidget> page = connectorPageScreen(QStringLiteral("settings.connectors.google"));
    ASSERT_NE(page, nullptr);
    GoogleAccountsSection* section = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        section = dynamic_cast<GoogleAccountsSection*>(page->findChild<QWidget*>(QStringLiteral("google-accounts-section")));
        GoogleAccountCard* first = section ? section->card(QStringLiteral("ada@acme.example")) : nullptr;
        GoogleSourceRow* drive = first ? first->row(QStringLiteral("drive")) : nullptr;
        return drive && drive->waitingText() == QStringLiteral("Waiting for Google…");
    }));
    EXPECT_EQ(section->blockKeys().filter(QStringLiteral("google-account-")).size(), 2);
    EXPECT_TRUE(section->card(QStringLiteral("ada@acme.example"))->isOpen());
}

TEST(ConnectorPageGalleries, VendorPagesShowTheirWorkspaceConnection)
{
    struct Case
    {
        const char* screen;
        QString title;
        bool admin;
        QStringList lists;
    };
    const Case cases[] = {
        {"settings.connectors.slack", QStringLiteral("Connected to Acme HQ"), true, {QStringLiteral("channels")}},
        {"settings.connectors.linear", QStringLiteral("Connected to Acme"), true, {QStringLiteral("teams")}},
        {"settings.connectors.linear.member", QStringLiteral("Connected to Acme"), false, {QStringLiteral("teams")}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.screen);
        std::unique_ptr<QWidget> page = connectorPageScreen(QString::fromLatin1(each.screen));
        ASSERT_NE(page, nullptr);
        WorkspaceConnectionSection* section = nullptr;
        ASSERT_TRUE(test::pumpUntil([&] {
            auto* card = dynamic_cast<WorkspaceConnectionCard*>(page->findChild<QWidget*>(QStringLiteral("workspace-connection-card")));
            section = card ? card->section() : nullptr;
            return section && !section->isRefreshing();
        }));
        EXPECT_EQ(section->statusTitle(), each.title);
        EXPECT_EQ(section->disconnectButton() != nullptr, each.admin);
        EXPECT_EQ(section->memberNote().isEmpty(), each.admin);
        EXPECT_EQ(section->listParts(), each.lists);
        EXPECT_NE(section->lists(), nullptr);
    }
}

} // namespace
} // namespace tolvik

#include "api_context.h"
#include "dev_backend.h"
#include "providers/state/state_container.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "services/auth/process_sign_in.h"
#include "services/documents/library_imports_service.h"
#include "services/gateway/chat_inbox_router.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "screens/settings/connectors/notion_import_card.h"
#include "widgets/settings/import_trail.h"
#include "screens/settings/source_imports.h"
#include "widgets/ui/controls/app_button.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace tolvik {
namespace {

Json notionImportTestRow(const char* status, Json errorMessage = nullptr)
{
    return Json{{"id", "n1"},          {"source_type", "notion"},  {"source_ref", "Notion"},
                {"status", status},    {"import_phase", "pages"},  {"files_processed", 2},
                {"file_count", 5},     {"error_message", errorMessage}, {"root_entity_id", nullptr},
                {"last_synced_at", nullptr}, {"created_at", "2026-01-01T00:00:00Z"}};
}

class NotionImportCardTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    ~NotionImportCardTest() override { card.reset(); }

    void seed(const QList<Json>& rows)
    {
        Json list = Json::array();
        for (const Json& row : rows)
            list.push_back(row);
        backend->overrideRoute("GET", QStringLiteral("/api/v1/imports/"),
                               devbackend::ScriptedAnswer::json(200, Json{{"imports", list}}));
    }
    NotionImportBody* open(bool refused, NotionImportCard::SyncAction sync = {})
    {
        SourceImportsOptions options;
        options.calls = LibraryImportCalls::over(service, options.tokens);
        options.progress = importProgressFeedOf(router);
        options.onConnect = [](std::function<void()>) { return std::function<void()>([] {}); };
        card = std::make_unique<NotionImportCard>(window, refused, options, std::move(sync));
        if (!host.window.layout())
            host.window.setLayout(new QVBoxLayout);
        host.window.layout()->addWidget(card.get());
        card->show();
        if (!test::pumpUntil([this] { return card->imports()->loads() >= 1; }))
            return nullptr;
        return card->body();
    }

    test::FakeClock clock;
    LibraryImportsService service{BackendJsonClient(process_sign_in::tokenSource())};
    ChatInboxRouter router;
    test::SnackWindow host;
    bool online = true;
    StateContainer root;
    StateContainer window{root, {isOnlineProvider.overrideWith([this](Watch&) { return online; })}};
    std::unique_ptr<NotionImportCard> card;
};

TEST_F(NotionImportCardTest, SyncShowsTheEffectAndTheRunningImportDisablesTheButton)
{
    const struct
    {
        std::optional<const char*> effect;
        QString shown;
    } cases[] = {{std::nullopt, QStringLiteral("Syncing Notion")}, {"Reading 12 pages", QStringLiteral("Reading 12 pages")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        backend->clearOverrides();
        if (c.effect)
            backend->overrideRoute("POST", QStringLiteral("/api/v1/imports/notion"),
                                   devbackend::ScriptedAnswer::json(200, Json{{"effect", *c.effect}}));
        else
            backend->overrideRoute("POST", QStringLiteral("/api/v1/imports/notion"),
                                   devbackend::ScriptedAnswer::json(200, Json::object()));
        seed({});
        NotionImportBody* body = open(false);
        ASSERT_TRUE(body);
        EXPECT_EQ(body->trail()->syncButton()->label(), QStringLiteral("Sync"));
        EXPECT_TRUE(body->trail()->syncButton()->isInteractive());
        EXPECT_TRUE(body->errorLine().isEmpty());

        seed({notionImportTestRow("in_progress")});
        test::waitForTask(card->sync());
        EXPECT_EQ(host.snacks->currentText(), c.shown);
        host.snacks->clear();
        ASSERT_TRUE(card->body());
        EXPECT_TRUE(card->body()->trail()->progressCaption().startsWith(QStringLiteral("Importing")));
        EXPECT_FALSE(card->body()->trail()->syncButton()->isInteractive());
    }
}

TEST_F(NotionImportCardTest, AFailedImportShowsStoppedItsMessageAndRetry)
{
    seed({notionImportTestRow("failed", "Notion token expired")});
    NotionImportBody* body = open(false);
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->trail()->progressCaption().startsWith(QStringLiteral("Stopped")));
    EXPECT_EQ(body->errorLine(), QStringLiteral("Notion token expired"));
    EXPECT_EQ(body->trail()->syncButton()->label(), QStringLiteral("Retry"));
    EXPECT_TRUE(body->trail()->syncButton()->isInteractive());
    EXPECT_FALSE(body->showsReconnect());
}

TEST_F(NotionImportCardTest, RefusedOrOfflineDisablesTheButtonAndRefusedSaysReconnect)
{
    seed({});
    NotionImportBody* refused = open(true);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->showsReconnect());
    EXPECT_FALSE(refused->trail()->syncButton()->isInteractive());

    card.reset();
    online = false;
    StateContainer offline{root, {isOnlineProvider.overrideWith([](Watch&) { return false; })}};
    SourceImportsOptions options;
    options.calls = LibraryImportCalls::over(service, options.tokens);
    options.progress = importProgressFeedOf(router);
    options.onConnect = [](std::function<void()>) { return std::function<void()>([] {}); };
    NotionImportCard away(offline, false, options);
    away.show();
    ASSERT_TRUE(test::pumpUntil([&] { return away.imports()->loads() >= 1; }));
    EXPECT_FALSE(away.body()->showsReconnect());
    EXPECT_FALSE(away.body()->trail()->syncButton()->isInteractive());
}

TEST_F(NotionImportCardTest, SyncFailuresReplaceTheImportsMessage)
{
    seed({notionImportTestRow("failed", "Notion token expired")});
    backend->overrideRoute("POST", QStringLiteral("/api/v1/imports/notion"),
                           devbackend::ScriptedAnswer::json(400, Json{{"detail", "Notion is not connected"}}));
    ASSERT_TRUE(open(false));
    test::waitForTask(card->sync());
    EXPECT_EQ(card->body()->errorLine(), QStringLiteral("Notion is not connected"));
    EXPECT_FALSE(host.snacks->isShowing());

    card.reset();
    ASSERT_TRUE(open(false, []() -> QCoro::Task<QString> {
        throw std::runtime_error("socket closed");
        co_return QString();
    }));
    test::waitForTask(card->sync());
    EXPECT_EQ(card->body()->errorLine(), QStringLiteral("Couldn't sync Notion. Try again."));
}

} // namespace
} // namespace tolvik

#include "core/config/app_constants.h"
#include "database/cache/app_cache_database.h"
#include "database/cache/app_databases_path.h"
#include "providers/contacts/all_contacts_notifier.h"
#include "providers/state/state_container.h"
#include "screens/contacts/contact_requests_section.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "services/sync/sync_registry.h"
#include "support/fixtures/contacts_backend_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "screens/contacts/contact_request_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace tolvik {
namespace {

Json contactRequestsUiJson(const QString& id, const QString& to, const char* createdAt, const char* message = nullptr)
{
    return test::contactRequestWire(id, to, createdAt, message, "u-ana");
}

class ContactRequestsUiTest : public ::testing::Test, protected test::ContactsBackendSession
{
protected:
    void SetUp() override
    {
        setAppDatabasesPathForTesting(dir.filePath(QStringLiteral("db")));
        ana = backend.createAccount(QStringLiteral("ana@example.com"), QStringLiteral("Ana"));
        window = std::make_unique<QWidget>();
        window->resize(1000, 700);
        overlays = new OverlayHost(window.get());
        snacks = new SnackBarHost(overlays);
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        setAppDatabasesPathForTesting(QString());
    }

    ContactRequestPanel* openPanel()
    {
        spawnedPanel = std::make_unique<QCoro::Task<void>>(
            showContactRequestPanel(window.get(), QStringLiteral("Ana"), ana.userId, contactRequestSend(tokens())));
        const QList<PanelRoute*> routes = PanelRoute::openRoutes(window.get());
        return routes.isEmpty() ? nullptr : routes.last()->findChild<ContactRequestPanel*>();
    }

    std::unique_ptr<AllContactsNotifier> makeNotifier()
    {
        AllContactsNotifier::Deps deps;
        deps.tokens = tokens();
        deps.cache = &cache;
        deps.registry = &registry;
        deps.events = [](std::function<void(int)>) { return std::function<void()>([] {}); };
        deps.onConnect = [](std::function<void()>) { return std::function<void()>([] {}); };
        return std::make_unique<AllContactsNotifier>([this] { return std::optional<QString>(me.userId); },
                                                     std::move(deps));
    }

    QTemporaryDir dir;
    test::FakeClock clock;
    test::DevBackendAccount ana;
    AppCacheDatabase cache;
    SyncRegistry registry;
    std::unique_ptr<QWidget> window;
    OverlayHost* overlays = nullptr;
    SnackBarHost* snacks = nullptr;
    std::unique_ptr<QCoro::Task<void>> spawnedPanel;
};

TEST_F(ContactRequestsUiTest, ARefusalKeepsThePanelOpenWithTheMessage)
{
    ContactRequestPanel* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    backend->overrideRoute("POST", QStringLiteral("/api/v1/contacts/requests"),
                           devbackend::ScriptedAnswer::json(400, Json{{"error", {{"code", "cannot_contact_self"}}}}));
    panel->messageField()->setText(QStringLiteral("Hello there"));
    test::waitForTask(panel->submit());
    EXPECT_EQ(panel->errorText(), QStringLiteral("You can't send a contact request to yourself."));
    EXPECT_EQ(panel->messageField()->text(), QStringLiteral("Hello there"));
    EXPECT_FALSE(panel->isSending());
    EXPECT_TRUE(panel->sendButton()->isEnabled());
    EXPECT_FALSE(PanelRoute::openRoutes(window.get()).isEmpty());
    EXPECT_FALSE(snacks->isShowing());

    // Longer text is cut at 500 characters.
    panel->messageField()->setText(QString(600, u'x'));
    EXPECT_EQ(panel->messageField()->text().size(), 500);
}

TEST_F(ContactRequestsUiTest, ABlankMessageSendsNoMessageAndSuccessSaysSo)
{
    ContactRequestPanel* panel = openPanel();
    ASSERT_NE(panel, nullptr);
    panel->messageField()->setText(QStringLiteral("   "));
    test::waitForTask(panel->submit());
    const auto sent = backend->requestsTo(QStringLiteral("/api/v1/contacts/requests"), "POST");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(parseJson(QByteArrayView(sent[0].body)), (Json{{"to_user_id", ana.userId.toStdString()}}));
    clock.advanceMs(1000);
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Contact request sent"));
    EXPECT_TRUE(test::pumpUntil([&] {
        clock.advanceMs(100);
        return PanelRoute::openRoutes(window.get()).isEmpty();
    }));
}

TEST_F(ContactRequestsUiTest, TheCaptionCountsAndTheSectionHidesWhenEmpty)
{
    struct Case
    {
        int listed;
        int pendingCount;
        QString caption;
    };
    for (const Case& c : {Case{2, 5, QStringLiteral("Requests (5)")}, Case{3, 1, QStringLiteral("Requests (3)")}}) {
        SCOPED_TRACE(c.listed);
        Json list = Json::array();
        for (int i = 0; i < c.listed; ++i)
            list.push_back(contactRequestsUiJson(QString::number(i), me.userId, "2024-05-01T10:00:00Z"));
        backend->overrideRoute("GET", QStringLiteral("/api/v1/contacts/requests"),
                               devbackend::ScriptedAnswer::json(200, Json{{"requests", list}, {"pending_count", c.pendingCount}}));
        StateContainer root;
        StateContainer scope(root, {allContactsProvider.overrideWith([this](StateContainer&) { return makeNotifier(); }),
                                    incomingContactsProvider.inScope(), pendingContactCountProvider.inScope()});
        ContactRequestsSection section(scope, [](const QString&) {}, window.get());
        EXPECT_TRUE(section.isHidden()) << "no frame while the first load runs";
        ASSERT_TRUE(test::waitForTask(scope.read(allContactsProvider).refreshRequests()));
        EXPECT_FALSE(section.isHidden());
        EXPECT_EQ(section.captionText(), c.caption);
        ASSERT_EQ(section.rows().size(), c.listed);
        EXPECT_EQ(section.rows()[0]->subline().section(u'·', 0, 0), QStringLiteral("Wants to connect "));
        EXPECT_EQ(section.rows()[0]->senderName(), QStringLiteral("Someone"));
    }
}

TEST_F(ContactRequestsUiTest, ARefusedDeclineComesBackOnTopAndSaysWhy)
{
    backend->overrideRoute("GET", QStringLiteral("/api/v1/contacts/requests"),
                           devbackend::ScriptedAnswer::json(
                               200, Json{{"requests",
                                          {contactRequestsUiJson(QStringLiteral("r1"), me.userId, "2024-05-02T10:00:00Z", "Hi"),
                                           contactRequestsUiJson(QStringLiteral("r2"), me.userId, "2024-05-01T10:00:00Z")}},
                                         {"pending_count", 2}}));
    backend->overrideRoute("POST", QStringLiteral("/api/v1/contacts/requests/r2/answer"),
                           devbackend::ScriptedAnswer::json(500, Json{{"error", {{"code", "boom"}, {"message", "Server fell over."}}}}));
    backend->overrideRoute("POST", QStringLiteral("/api/v1/contacts/requests/r1/answer"),
                           devbackend::ScriptedAnswer::json(200, Json{{"chat_room_id", "room-7"}}));
    StateContainer root;
    StateContainer scope(root, {allContactsProvider.overrideWith([this](StateContainer&) { return makeNotifier(); }),
                                incomingContactsProvider.inScope(), pendingContactCountProvider.inScope()});
    QStringList opened;
    ContactRequestsSection section(scope, [&](const QString& roomId) { opened << roomId; }, window.get());
    ASSERT_TRUE(test::waitForTask(scope.read(allContactsProvider).refreshRequests()));
    ASSERT_EQ(section.rows().size(), 2);
    EXPECT_EQ(section.rows()[0]->subline().section(u'·', 0, 0), QStringLiteral("Hi "));

    Q_EMIT section.rows()[1]->declineButton()->tapped();
    ASSERT_EQ(section.rows().size(), 1) << "a decline leaves at once";
    EXPECT_FALSE(section.rows()[0]->acceptButton()->isEnabled()) << "one answer at a time";
    EXPECT_EQ(section.captionText(), QStringLiteral("Requests (1)"));
    ASSERT_TRUE(test::pumpUntil([&] { return !scope.read(allContactsProvider).state().answeringId; }));
    QStringList ids;
    for (ContactRequestRow* row : section.rows())
        ids << row->request().id();
    EXPECT_EQ(ids, (QStringList{QStringLiteral("r2"), QStringLiteral("r1")}));
    EXPECT_EQ(section.captionText(), QStringLiteral("Requests (2)"));
    clock.advanceMs(1000);
    EXPECT_EQ(snacks->currentText(), QStringLiteral("Couldn't decline the request. Server fell over."));

    Q_EMIT section.rows()[1]->acceptButton()->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList{QStringLiteral("room-7")});
}

} // namespace
} // namespace tolvik

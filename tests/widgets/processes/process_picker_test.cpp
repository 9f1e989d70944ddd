#include "screens/automations/process_picker.h"

#include "dev_backend.h"
#include "http_message.h"
#include "tasks/process_routes.h"
#include "services/processes/process_service.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/fixtures/search_stand_in.h"
#include "support/ui/snack_window.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/tasks/links/task_link_picker.h"
#include "widgets/tasks/links/task_link_picker_more.h"
#include "services/auth/process_sign_in.h"
#include "services/backend/backend_json_client.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvik {

class ProcessPickerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        team = standIn->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), standIn.user.userId);
        for (int i = 0; i < 120; ++i) {
            const QString id = QStringLiteral("p-%1").arg(i, 3, 10, QLatin1Char('0'));
            devbackend::standInPutProcess(
                standIn->store(),
                Json{{"id", id.toStdString()},
                     {"title", i == 119 ? "" : QStringLiteral("Process %1").arg(i).toStdString()},
                     {"visibility", i % 2 ? "team" : "private"},
                     {"team_id", team.toStdString()},
                     {"owner_id", standIn.user.userId.toStdString()}});
        }
    }

    void TearDown() override
    {
        for (PanelRoute* route : PanelRoute::openRoutes(&window))
            route->dismiss();
        test::drainEvents();
    }

    TaskLinkPickerBody* openPicker(ProcessPickerRequest request)
    {
        request.processes = processLookupsOf(service);
        request.teamId = team;
        spawn(showProcessPicker(&window, std::move(request)), "test process picker");
        TaskLinkPickerBody* body = nullptr;
        EXPECT_TRUE(test::pumpUntil([&] {
            for (PanelRoute* route : PanelRoute::openRoutes(&window))
                if (auto* panel = dynamic_cast<AdaptivePanel*>(route->content()))
                    body = dynamic_cast<TaskLinkPickerBody*>(panel->bodyWidget());
            return body && !body->searching();
        }));
        return body;
    }

    test::SearchStandIn standIn;
    ProcessService service{std::make_unique<BackendJsonClient>(process_sign_in::tokenSource()), {}};
    test::SnackWindow host{1000, 800};
    QWidget& window = host.window;
    QString team;
};

TEST_F(ProcessPickerTest, PagesTheWorkspacesProcessesWithTheirCursor)
{
    TaskLinkPickerBody* body = openPicker({});
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->titleText(), QStringLiteral("Follow a process"));
    ASSERT_EQ(body->shownOptions().size(), 100);
    const devbackend::HttpRequest first = standIn->requestsTo(QStringLiteral("/api/v1/processes"), "GET").first();
    EXPECT_FALSE(first.hasQueryValue(QStringLiteral("cursor")));
    EXPECT_EQ(first.queryValue(QStringLiteral("team_id")), team);
    ASSERT_TRUE(body->paging()->showsMoreRow());

    body->loadMore();
    ASSERT_TRUE(test::pumpUntil([&] { return body->shownOptions().size() == 120; }));
    EXPECT_EQ(standIn->requestsTo(QStringLiteral("/api/v1/processes"), "GET").last().queryValue(QStringLiteral("cursor")),
              QStringLiteral("100"));
    EXPECT_FALSE(body->paging()->showsMoreRow());

    // Newest first: p-119 has no title and is shared with the team.
    const TaskLinkOption untitled = body->shownOptions().first();
    EXPECT_EQ(untitled.title, QStringLiteral("Untitled process"));
    EXPECT_TRUE(untitled.badge.isEmpty());
    EXPECT_EQ(body->shownOptions()[1].badge, QStringLiteral("Draft"));
}

TEST_F(ProcessPickerTest, PicksHandOverTheListedProcessAndLinkedRowsRemove)
{
    QList<ProcessDocument> picked;
    QStringList removed;
    ProcessPickerRequest request;
    request.linkedIds = {QStringLiteral("p-118")};
    request.onPick = [&](ProcessDocument process) { picked << process; };
    request.onRemove = [&](QString id) { removed << id; };
    TaskLinkPickerBody* body = openPicker(std::move(request));
    ASSERT_NE(body, nullptr);

    body->pick(QStringLiteral("p-117"));
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.first().title, QStringLiteral("Process 117"));
    EXPECT_EQ(body->addedCount(), 1);
    EXPECT_FALSE(PanelRoute::openRoutes(&window).isEmpty()) << "the picker stays open after a pick";

    body->pick(QStringLiteral("p-118"));
    EXPECT_EQ(removed, QStringList{QStringLiteral("p-118")});
    EXPECT_FALSE(body->isLinked(QStringLiteral("p-118")));
    body->pick(QStringLiteral("p-117"));
    EXPECT_EQ(removed, (QStringList{QStringLiteral("p-118"), QStringLiteral("p-117")}));
    EXPECT_EQ(body->addedCount(), 0);

    body->pick(QStringLiteral("never-listed"));
    EXPECT_EQ(picked.size(), 1) << "an id that was never listed does nothing";
}

TEST_F(ProcessPickerTest, CloseOnSelectEndsThePickerAtTheFirstChoice)
{
    QList<ProcessDocument> picked;
    ProcessPickerRequest request;
    request.closeOnSelect = true;
    request.title = QStringLiteral("Runs follow a process");
    request.onPick = [&](ProcessDocument process) { picked << process; };
    TaskLinkPickerBody* body = openPicker(std::move(request));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->titleText(), QStringLiteral("Runs follow a process"));
    body->pick(QStringLiteral("p-110"));
    EXPECT_EQ(picked.size(), 1);
    EXPECT_TRUE(test::pumpUntil([&] { return PanelRoute::openRoutes(&window).isEmpty(); }));
}

} // namespace tolvik

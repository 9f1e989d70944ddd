#include "screens/automations/process_document_panel.h"
#include "screens/automations/process_follows_strip.h"

#include "dev_backend.h"
#include "tasks/process_routes.h"
#include "store.h"
#include "providers/chat/holder/chat_select_hook.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/presence/presence_providers.h"
#include "providers/processes/process_providers.h"
#include "providers/state/state_container.h"
#include "services/processes/process_events_service.h"
#include "services/processes/process_service.h"
#include "support/pump_until.h"
#include "support/fixtures/search_stand_in.h"
#include "support/ui/stray_windows.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/prefs/preferences.h"
#include "widgets/tasks/row/relation_chip.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "services/auth/process_sign_in.h"
#include "services/backend/backend_json_client.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QFocusEvent>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace tolvik {

namespace {

inline const Provider<ValueNotifier<QList<ChatRoom>>> processWidgetsRooms{
    "processWidgetsRooms", [](StateContainer&) { return std::make_unique<ValueNotifier<QList<ChatRoom>>>(); }};

ChatRoom processWidgetsRoom(const char* id, const char* name, const QString& team, bool thread = false)
{
    ChatRoom room;
    room.id = QString::fromLatin1(id);
    if (*name)
        room.name = QString::fromUtf8(name);
    room.teamId = team;
    if (thread)
        room.parentRoomId = QStringLiteral("parent");
    return room;
}

} // namespace

// The strip and the panel over real holders on the stand-in, signed in as its
// user, with the processes feature on.
class ProcessWidgetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        team = standIn->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), standIn.user.userId);
        room = standIn->createRoom(QStringLiteral("group"), QStringLiteral("Launch"), team, standIn.user.userId,
                                   {standIn.user.userId});
        devbackend::standInPutProcessTask(standIn->store(), QStringLiteral("t1"), {QStringLiteral("goal")}, team);
        const QString user = standIn.user.userId;
        state = std::make_unique<StateContainer>(
            root, std::vector<ProviderOverride>{
                      ownUserIdProvider.overrideWith([user](Watch&) { return std::optional<QString>(user); }),
                      featurePolicyDecisionProvider.overrideWith([](StateContainer& c, const AppFeature&) {
                          return ComputedNotifier<FeaturePolicyDecision>::create(
                              c, [](Watch&) { return FeaturePolicyDecision::open(); });
                      }),
                      processServiceProvider.overrideWithValue(&service),
                      processEventsServiceProvider.overrideWithValue(&events),
                      processGatewayOpenProvider.overrideWithValue(ProcessGatewayOpen::of(
                          [](std::function<void()>) { return std::function<void()>([] {}); })),
                      chatRoomsProvider.overrideWith([](Watch& w) { return w.watch(processWidgetsRooms); }),
                      processSignalsProvider.inScope(),
                      processDetailProvider.inScope(),
                      processesForWorkProvider.inScope(),
                  });
    }

    void TearDown() override
    {
        test::drainEvents();
        state.reset();
    }

    void put(const char* id, const QString& inTeam, Json followers = Json::array(), const char* description = "")
    {
        devbackend::standInPutProcess(
            standIn->store(), Json{{"id", id}, {"title", id}, {"team_id", inTeam.toStdString()},
                                   {"owner_id", standIn.user.userId.toStdString()}, {"followed_by", followers},
                                   {"metadata", Json{{"description", description}}}});
    }

    Document processDocument(const char* id, const char* description)
    {
        Document document;
        document.id = QString::fromLatin1(id);
        document.kind = QStringLiteral("process");
        document.metadata["description"] = description;
        return document;
    }

    test::SearchStandIn standIn;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    ProcessService service{std::make_unique<BackendJsonClient>(process_sign_in::tokenSource()),
                           [this]() -> Preferences& { return prefs; }};
    ProcessEventsService events{[](const QString&, ProcessEventsService::Handler) { return std::function<void()>([] {}); }};
    StateContainer root;
    std::unique_ptr<StateContainer> state;
    QString team;
    QString room;
};

TEST_F(ProcessWidgetsTest, StripHidesForAViewerOnWorkThatFollowsNothing)
{
    const ProcessWork work = ProcessWork::forRoom(room);
    ProcessFollowsStrip viewer(*state, work, team, false, false);
    ASSERT_TRUE(test::pumpUntil([&] { return state->read(processesForWorkProvider(work)).state().value.has_value(); }));
    test::drainEvents();
    EXPECT_FALSE(viewer.showsContent());
    EXPECT_FALSE(viewer.isVisibleTo(nullptr) && viewer.row());

    ProcessFollowsStrip editor(*state, work, team, true, true);
    test::drainEvents();
    EXPECT_TRUE(editor.showsContent());
    auto* button = editor.findChild<AppIconButton*>(QStringLiteral("processFollowButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Follow a process"));
}

// The room's info panel builds the strip before placing it, and the strip shows
// itself as soon as its processes are known: it must not come up as a window of
// its own meanwhile.
TEST_F(ProcessWidgetsTest, AStripBuiltBeforeItIsPlacedOpensNoWindow)
{
    const ProcessWork work = ProcessWork::forRoom(room);
    QWidget host;
    host.setAttribute(Qt::WA_DontShowOnScreen);
    auto* column = new QVBoxLayout(&host);
    host.show();
    test::StrayWindows strays{&host};
    auto* strip = new ProcessFollowsStrip(*state, work, team, true, false);
    ASSERT_TRUE(test::pumpUntil([&] { return state->read(processesForWorkProvider(work)).state().value.has_value(); }));
    test::drainEvents();
    EXPECT_TRUE(strip->showsContent());
    EXPECT_TRUE(strays.taken().isEmpty()) << strays.taken().join(u',').toStdString();
    column->addWidget(strip);
    test::drainEvents();
    EXPECT_TRUE(strip->isVisible());
    EXPECT_TRUE(strays.taken().isEmpty()) << strays.taken().join(u',').toStdString();
}

TEST_F(ProcessWidgetsTest, StripMarksAParentGoalsProcessAndOffersNoRemoveForIt)
{
    put("p-goal", team, Json::array({Json{{"subject", "task"}, {"subject_id", "goal"}}}));
    put("p-own", team, Json::array({Json{{"subject", "task"}, {"subject_id", "t1"}}}));
    const ProcessWork work = ProcessWork::forTask(QStringLiteral("t1"), {QStringLiteral("goal")});
    ProcessFollowsStrip strip(*state, work, team, true, false);
    RelationChip* goal = nullptr;
    RelationChip* own = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] {
        goal = strip.findChild<RelationChip*>(QStringLiteral("processFollowChip-p-goal"));
        own = strip.findChild<RelationChip*>(QStringLiteral("processFollowChip-p-own"));
        return goal && own;
    }));
    EXPECT_EQ(goal->label(), QStringLiteral("p-goal · goal"));
    EXPECT_FALSE(goal->removable());
    EXPECT_EQ(own->label(), QStringLiteral("p-own"));
    ASSERT_TRUE(own->removable());
    EXPECT_EQ(own->removeButton()->accessibleName(), QStringLiteral("Unlink p-own"));
}

TEST_F(ProcessWidgetsTest, TheWholeWorkspaceNeedsAWorkspaceTheProcessIsNotFollowedBy)
{
    put("p-loose", QString());
    put("p-team", team);
    put("p-followed", team, Json::array({Json{{"subject", "team"}, {"subject_id", team.toStdString()}}}));
    const struct
    {
        const char* id;
        bool enabled;
    } cases[] = {{"p-loose", false}, {"p-team", true}, {"p-followed", false}};
    for (const auto& c : cases) {
        ProcessDocumentPanel panel(*state, processDocument(c.id, ""), true);
        ASSERT_TRUE(test::pumpUntil([&] { return state->read(processDetailProvider(QString::fromLatin1(c.id))).state().process.has_value(); }))
            << c.id;
        const QList<ProcessDocumentPanel::LinkRow> rows = panel.linkRows();
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[2].title, QStringLiteral("The whole workspace"));
        EXPECT_EQ(rows[2].subtitle, QStringLiteral("Every run in the workspace loads it"));
        EXPECT_EQ(rows[2].enabled, c.enabled) << c.id;
    }
}

TEST_F(ProcessWidgetsTest, ClearingTheDescriptionSendsNothingAndShowsItAgain)
{
    put("p-desc", team, Json::array(), "Before every release");
    ProcessDocumentPanel panel(*state, processDocument("p-desc", "  Before every release "), true);
    panel.show();
    ASSERT_TRUE(test::pumpUntil([&] { return state->read(processDetailProvider(QStringLiteral("p-desc"))).state().process.has_value(); }));
    AppInput* field = panel.descriptionField();
    EXPECT_EQ(field->text(), QStringLiteral("Before every release"));

    field->setText(QStringLiteral("   "));
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(field->editor(), &out);
    test::drainEvents();
    EXPECT_TRUE(standIn->requestsTo(QStringLiteral("/api/v1/processes/p-desc/description"), "PUT").isEmpty());
    EXPECT_EQ(field->text(), QStringLiteral("Before every release")) << "the field must not look cleared";

    field->setText(QStringLiteral(" After every release "));
    QApplication::sendEvent(field->editor(), &out);
    ASSERT_TRUE(test::pumpUntil(
        [&] { return !standIn->requestsTo(QStringLiteral("/api/v1/processes/p-desc/description"), "PUT").isEmpty(); }));
    ASSERT_TRUE(test::pumpUntil([&] { return !state->read(processDetailProvider(QStringLiteral("p-desc"))).state().saving; }));
    EXPECT_EQ(state->read(processDetailProvider(QStringLiteral("p-desc"))).state().process->description,
              QStringLiteral("After every release"));
}

TEST_F(ProcessWidgetsTest, ARoomChipOpensTheRoomAndABusyFollowerOffersNoRemove)
{
    put("p-chips", team, Json::array({Json{{"subject", "room"}, {"subject_id", room.toStdString()}, {"title", "Launch"}}}));
    ProcessDocumentPanel panel(*state, processDocument("p-chips", ""), true);
    const QString key = QStringLiteral("processFollower-room:") + room;
    RelationChip* chip = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] { return (chip = panel.findChild<RelationChip*>(key)) != nullptr; }));
    EXPECT_EQ(chip->label(), QStringLiteral("Launch"));
    Q_EMIT chip->labelControl()->tapped();
    EXPECT_EQ(state->read(chatSelectHookProvider).state(), room);

    devbackend::ScriptedAnswer slow = devbackend::ScriptedAnswer::json(200, Json{{"unlinked", true}});
    slow.delayMs = 150;
    const QString links = QStringLiteral("/api/v1/processes/p-chips/links");
    standIn->overrideRoute("DELETE", links, slow);
    ASSERT_TRUE(chip->removable());
    Q_EMIT chip->removeRequested();
    ASSERT_TRUE(test::pumpUntil([&] { return !standIn->requestsTo(links, "DELETE").isEmpty(); }));
    EXPECT_EQ(panel.findChild<RelationChip*>(key), nullptr) << "gone at once";
    ProcessDetailNotifier& detail = state->read(processDetailProvider(QStringLiteral("p-chips")));
    ASSERT_TRUE(test::pumpUntil([&] { return detail.state().busy.isEmpty(); }));
    EXPECT_EQ(standIn->requestsTo(links, "DELETE").size(), 1);

    // Linked again slowly: the chip shows at once, without a remove action until the link lands.
    devbackend::ScriptedAnswer slowLink = devbackend::ScriptedAnswer::json(200, Json{{"linked", true}});
    slowLink.delayMs = 150;
    standIn->overrideRoute("POST", links, slowLink);
    spawn(detail.link(ProcessFollower{ProcessSubject::room, room, QStringLiteral("Launch")}), "test link");
    ASSERT_TRUE(test::pumpUntil([&] { return (chip = panel.findChild<RelationChip*>(key)) != nullptr; }));
    EXPECT_FALSE(chip->removable());
    ASSERT_TRUE(test::pumpUntil([&] {
        chip = panel.findChild<RelationChip*>(key);
        return chip && chip->removable();
    }));
    EXPECT_TRUE(panel.errorText().isEmpty());
}

TEST_F(ProcessWidgetsTest, RoomSearchMatchesAnyPartIgnoringCaseWithinTheWorkspace)
{
    put("p-rooms", team);
    state->read(processWidgetsRooms)
        .setState({processWidgetsRoom("r-plan", "Launch Plan", team), processWidgetsRoom("r-thread", "pre-LAUNCH notes", team, true),
                   processWidgetsRoom("r-else", "Launch elsewhere", QStringLiteral("other-team")),
                   processWidgetsRoom("r-blank", "", team), processWidgetsRoom("r-misc", "Design", team)});
    ProcessDocumentPanel panel(*state, processDocument("p-rooms", ""), false);
    ASSERT_TRUE(test::pumpUntil([&] { return state->read(processDetailProvider(QStringLiteral("p-rooms"))).state().process.has_value(); }));
    EXPECT_EQ(panel.descriptionField()->isEditable(), false);

    const QList<TaskLinkOption> found = panel.searchRooms(QStringLiteral("  launch "));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].id, QStringLiteral("r-plan"));
    EXPECT_TRUE(found[0].badge.isEmpty());
    EXPECT_EQ(found[1].id, QStringLiteral("r-thread"));
    EXPECT_EQ(found[1].badge, QStringLiteral("Thread"));
    EXPECT_EQ(panel.searchRooms(QString()).size(), 3) << "an empty query offers every named room of the workspace";
}

} // namespace tolvik

#include "widgets/tasks/sections/task_threads_section.h"

#include "dev_backend.h"
#include "providers/chat/rooms/chat_room_list.h"
#include "providers/state/computed.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "screens/tasks/editor/task_threads_binding.h"
#include "store.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "support/ui/snack_window.h"
#include "tasks/task_routes.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/tasks/sections/task_entity_row.h"
#include "widgets/tasks/sections/task_section_buttons.h"
#include "widgets/tasks/links/task_link_picker.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>

namespace tolvik {
namespace {

TaskThreadRow threadRow(const char* id, const char* label, bool locked, std::optional<QString> kind = std::nullopt)
{
    TaskThreadRow row;
    row.roomId = QString::fromLatin1(id);
    row.label = QString::fromLatin1(label);
    row.locked = locked;
    row.kind = std::move(kind);
    row.room.id = row.roomId;
    return row;
}

TEST(TaskThreadsSectionTest, ControlsFollowLocksKindsAndTheOpeningDiscussion)
{
    TaskThreadsSectionInputs inputs;
    TaskThreadRow own = threadRow("own", "Launch", true);
    own.ownRoom = true;
    inputs.rows = {own, threadRow("rel", "Design", false), threadRow("call", "Standup", false, QStringLiteral("call"))};
    TaskThreadsSection section(inputs);
    EXPECT_EQ(section.count(), 3);
    EXPECT_TRUE(section.caption().isEmpty());
    EXPECT_FALSE(section.row(QStringLiteral("own"))->inputs().removable);
    EXPECT_FALSE(section.row(QStringLiteral("own"))->inputs().movable);
    EXPECT_TRUE(section.row(QStringLiteral("rel"))->inputs().removable);
    EXPECT_FALSE(section.row(QStringLiteral("rel"))->inputs().movable);
    EXPECT_EQ(section.row(QStringLiteral("rel"))->inputs().removeLabel, QStringLiteral("Disconnect Design"));
    EXPECT_TRUE(section.row(QStringLiteral("call"))->inputs().movable);
    EXPECT_EQ(section.row(QStringLiteral("call"))->inputs().moveLabel, QStringLiteral("Move Standup to another task"));

    QSignalSpy added(&section, &TaskThreadsSection::addRequested);
    QSignalSpy opened(&section, &TaskThreadsSection::openRequested);
    section.setOpening(true);
    EXPECT_TRUE(section.addPill()->isBusy());
    EXPECT_TRUE(section.row(QStringLiteral("own"))->showsSpinner());
    EXPECT_FALSE(section.row(QStringLiteral("rel"))->showsSpinner());
    EXPECT_FALSE(section.row(QStringLiteral("rel"))->inputs().opens);
    section.addPill()->activate();
    Q_EMIT section.row(QStringLiteral("rel"))->tapped();
    EXPECT_EQ(added.size(), 0);
    EXPECT_EQ(opened.size(), 0);
    section.setOpening(false);
    Q_EMIT section.row(QStringLiteral("rel"))->tapped();
    ASSERT_EQ(opened.size(), 1);

    // Nothing at all, and rooms only in another workspace.
    section.setInputs({});
    EXPECT_EQ(section.count(), 0);
    EXPECT_EQ(section.caption(), QStringLiteral("Keep a focused conversation with this task."));
    TaskThreadsSectionInputs hidden;
    hidden.hiddenCount = 1;
    section.setInputs(hidden);
    EXPECT_EQ(section.count(), 1);
    EXPECT_EQ(section.caption(), QStringLiteral("1 connected conversation in another workspace."));
}

// The user's rooms as the test sets them.
const Provider<ValueNotifier<QList<ChatRoom>>> threadsTestRoomsProvider{
    "threadsTestRoomsProvider", [](StateContainer&) { return std::make_unique<ValueNotifier<QList<ChatRoom>>>(); }};

ChatRoom threadsTestRoom(const QString& id, const char* name)
{
    ChatRoom room;
    room.id = id;
    room.name = QString::fromLatin1(name);
    return room;
}

// Ada's task "t" links her room "Design", a call she was on, and two rooms she is not in.
class TaskThreadsBindingTest : public ::testing::Test
{
protected:
    TaskThreadsBindingTest()
    {
        window.signIn(ada);
        const QString me = ada.account().userId;
        bo = process.account(QStringLiteral("bo@example.com"), QStringLiteral("Bo"));
        devbackend::standInPutTask(store(), Json{{"id", "t"}, {"title", "Launch"}, {"created_by", me.toStdString()}});
        devbackend::standInPutTask(store(), Json{{"id", "u"}, {"title", "Other"}, {"created_by", me.toStdString()}});
        design = backend()->createRoom(QStringLiteral("group"), QStringLiteral("Design"), QString(), me, {me});
        call = backend()->createRoom(QStringLiteral("group"), QStringLiteral("Standup"), QString(), me, {me});
        const QString away1 = backend()->createRoom(QStringLiteral("group"), QStringLiteral("A"), QString(), bo.userId, {bo.userId});
        const QString away2 = backend()->createRoom(QStringLiteral("group"), QStringLiteral("B"), QString(), bo.userId, {bo.userId});
        link(design);
        link(call, "call");
        link(away1);
        link(away2);
        scope.read(threadsTestRoomsProvider).setState({threadsTestRoom(design, "Design"), threadsTestRoom(call, "Standup")});
        TaskData data;
        data.id = QStringLiteral("t");
        data.title = QStringLiteral("Launch");
        data.createdBy = me;
        task = Task(std::move(data));
        section = makeBoundThreadsSection(scope, task, false, {});
        section->setParent(&snacks.window);
        section->show();
        EXPECT_TRUE(test::pumpUntil([&] { return section->inputs().rows.size() == 2; }));
    }
    void link(const QString& room, const char* kind = nullptr)
    {
        store().putTaskChatLink(Json{{"task_id", "t"}, {"chat_room_id", room.toStdString()}, {"role", "related"},
                                     {"created_by", ada.account().userId.toStdString()},
                                     {"created_at", "2025-03-05T10:00:00Z"}, {"source", "link"},
                                     {"kind", kind ? Json(kind) : Json()}});
    }
    TaskLinkPickerBody* openPicker()
    {
        TaskLinkPickerBody* body = nullptr;
        EXPECT_TRUE(test::pumpUntil([&] {
            for (PanelRoute* route : PanelRoute::openRoutes(&snacks.window))
                if (auto* panel = dynamic_cast<AdaptivePanel*>(route->content()))
                    body = dynamic_cast<TaskLinkPickerBody*>(panel->bodyWidget());
            return body && !body->searching();
        }));
        return body;
    }
    test::DevBackendFixture& backend() { return process.backend(); }
    devbackend::Store& store() { return process.backend()->store(); }

    test::TestProcessContext process;
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
    StateContainer scope{window.state(),
                         {chatRoomsProvider.overrideWith(
                             [](Watch& w) { return ChatRoomList(w.watch(threadsTestRoomsProvider)); })}};
    test::SnackWindow snacks;
    test::DevBackendAccount bo;
    QString design;
    QString call;
    Task task;
    TaskThreadsSection* section = nullptr;
};

TEST_F(TaskThreadsBindingTest, RoomsElsewhereAreCountedAndADisconnectIsReadBack)
{
    EXPECT_EQ(section->count(), 4);
    EXPECT_EQ(section->caption(), QStringLiteral("2 connected conversations in another workspace."));
    EXPECT_EQ(section->inputs().rows[1].kind, QStringLiteral("call"));

    const QString path = QStringLiteral("/api/v1/tasks/t/chat-links/") + design;
    process.backend()->holdAnswers("DELETE", path);
    Q_EMIT section->disconnectRequested(design);
    ASSERT_TRUE(test::pumpUntil([&] { return section->inputs().busy.contains(design); }));
    EXPECT_TRUE(section->row(design)->inputs().removing);
    Q_EMIT section->disconnectRequested(design); // while busy: nothing more
    ASSERT_TRUE(test::pumpUntil([&] { return process.backend()->heldCount() == 1; }));
    process.backend()->stopHolding();
    ASSERT_TRUE(test::pumpUntil([&] { return section->inputs().rows.size() == 1; }));
    EXPECT_TRUE(section->inputs().busy.isEmpty());
    EXPECT_EQ(process.backend()->requestsTo(path, "DELETE").size(), 1);
}

TEST_F(TaskThreadsBindingTest, ARefusedConnectionChangeIsSaid)
{
    process.backend()->overrideRoute("DELETE", QStringLiteral("/api/v1/tasks/t/chat-links/") + design,
                                     devbackend::ScriptedAnswer::json(500, Json::object()));
    Q_EMIT section->disconnectRequested(design);
    ASSERT_TRUE(test::pumpUntil([&] { return snacks.snacks->currentText() == QStringLiteral("Couldn't change that connection"); }));
    EXPECT_TRUE(test::pumpUntil([&] { return section->inputs().busy.isEmpty(); }));
    // The list is read again and still holds the room.
    ASSERT_TRUE(test::pumpUntil([&] {
        return process.backend()->requestsTo(QStringLiteral("/api/v1/tasks/chat-links"), "GET").size() >= 2;
    }));
    test::drainEvents();
    EXPECT_EQ(section->inputs().rows.size(), 2);
}

TEST_F(TaskThreadsBindingTest, ACallMovesToTheChosenTaskAndAFailedMoveStaysOnItsRow)
{
    scope.read(taskProvider).put({task, Task(TaskData{.id = QStringLiteral("u"), .title = QStringLiteral("Other")})});
    const QString path = QStringLiteral("/api/v1/tasks/u/chat-links");
    process.backend()->overrideRoute("POST", path, devbackend::ScriptedAnswer::json(500, Json::object()));
    Q_EMIT section->moveRequested(call, section->row(call));
    TaskLinkPickerBody* body = openPicker();
    ASSERT_TRUE(body);
    EXPECT_EQ(body->titleText(), QStringLiteral("Move to task"));
    QStringList offered;
    for (const TaskLinkOption& option : body->shownOptions())
        offered << option.id;
    EXPECT_EQ(offered, QStringList{QStringLiteral("u")}) << "never the task itself";
    body->pick(QStringLiteral("u"));
    ASSERT_TRUE(test::pumpUntil([&] { return section->inputs().moveErrors.contains(call); }));
    EXPECT_TRUE(section->row(call)->showsError());
    EXPECT_EQ(section->inputs().rows.size(), 2) << "put back";

    Q_EMIT section->moveRequested(call, section->row(call));
    body = openPicker();
    ASSERT_TRUE(body);
    body->pick(QStringLiteral("u"));
    ASSERT_TRUE(test::pumpUntil([&] { return section->inputs().rows.size() == 1; }));
    EXPECT_FALSE(section->inputs().moveErrors.contains(call));
    // The row leaves at once; the move may still be on its way to the backend.
    ASSERT_TRUE(test::pumpUntil([&] { return process.backend()->requestsTo(path, "POST").size() >= 2; }));
    const auto posts = process.backend()->requestsTo(path, "POST");
    ASSERT_EQ(posts.size(), 2);
    const Json sent = Json::parse(posts.last().body.toStdString());
    EXPECT_EQ(sent.value("from_task_id", ""), "t");
    EXPECT_EQ(sent.value("chat_room_id", ""), call.toStdString());
}

TEST_F(TaskThreadsBindingTest, ThePickerConnectsARoomAndStartsANewThread)
{
    const QString loose = backend()->createRoom(QStringLiteral("group"), QStringLiteral("Loose"), QString(),
                                                ada.account().userId, {ada.account().userId});
    scope.read(threadsTestRoomsProvider)
        .setState({threadsTestRoom(design, "Design"), threadsTestRoom(call, "Standup"), threadsTestRoom(loose, "Loose")});
    int started = 0;
    TaskThreadsActions actions;
    actions.startDiscussion = [&started] { ++started; };
    TaskThreadsSection* own = makeBoundThreadsSection(scope, task, false, actions);
    own->setParent(&snacks.window);
    own->show();
    ASSERT_TRUE(test::pumpUntil([&] { return own->inputs().rows.size() == 2; }));

    Q_EMIT own->addRequested(own->addPill());
    TaskLinkPickerBody* body = openPicker();
    ASSERT_TRUE(body);
    EXPECT_TRUE(body->isLinked(design));
    ASSERT_EQ(body->actionButtons().size(), 1);
    body->pick(loose);
    ASSERT_TRUE(test::pumpUntil([&] { return own->inputs().rows.size() == 3; }));
    const auto posts = process.backend()->requestsTo(QStringLiteral("/api/v1/tasks/t/chat-links"), "POST");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(Json::parse(posts.first().body.toStdString()).value("chat_room_id", ""), loose.toStdString());

    body->runAction(0);
    ASSERT_TRUE(test::pumpUntil([&] { return started == 1; }));
}

} // namespace
} // namespace tolvik

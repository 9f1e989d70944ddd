// The task page's body in the web editor, over an engine that runs no page.
#include "core/document_editor/web_editor_controller.h"
#include "dev_backend.h"
#include "models/tasks/records/task_api_row.h"
#include "providers/state/state_container.h"
#include "providers/tasks/store/task_notifier.h"
#include "screens/web_editor/web_editor_view.h"
#include "screens/tasks/editor/task_editor.h"
#include "services/session/process_context.h"
#include "support/fakes/fake_editor_web_engine.h"
#include "support/pump_until.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"
#include "tasks/task_routes.h"
#include "utils/json/json.h"
#include "widgets/document_editor/editor_markdown_placeholder.h"
#include "widgets/web/web_editor_hosting.h"

#include <gtest/gtest.h>

#include <QTest>

namespace tolvik {
namespace {

using test::FakeHost;

Json pageMessage(const char* type, Json payload, const char* id = nullptr)
{
    Json out = Json::object();
    out["v"] = 1;
    if (id)
        out["id"] = id;
    out["type"] = type;
    out["payload"] = std::move(payload);
    return out;
}

class TaskWebBodyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        process.context().webEditors = &hosting;
        window.signIn(ada);
    }
    void TearDown() override { process.context().webEditors = nullptr; }

    void hold(const char* id, const char* description)
    {
        Json fields{{"id", id},
                    {"title", "Ship it"},
                    {"description", description},
                    {"created_by", ada.account().userId.toStdString()},
                    {"status", "in_progress"}};
        const Json row = devbackend::standInPutTask(process.backend()->store(), fields);
        window.state().read(taskProvider).put({taskFromApiRow(row, process.clock().now())});
    }
    QString storedDescription(const char* id)
    {
        const std::optional<Json> stored = devbackend::standInTaskRow(process.backend()->store(), QString::fromLatin1(id));
        return stored && (*stored)["description"].is_string()
            ? QString::fromStdString((*stored)["description"].get<std::string>())
            : QString();
    }
    // The user clicks into the body, which starts its page.
    static void clickInto(WebEditorView& view)
    {
        QTest::mouseClick(view.placeholderView(), Qt::LeftButton, {}, QPoint(8, 8));
    }
    // The page's handshake: "ready", then the answer to the "init" it brings.
    Json handshake(WebEditorView& view)
    {
        FakeHost& host = *engine.last;
        host.post(pageMessage("ready", Json::object()), view.hostKey());
        EXPECT_TRUE(test::pumpUntil([&] { return !host.ofType("init").isEmpty(); }));
        const Json init = host.ofType("init").last();
        host.post(pageMessage("response", Json::object({{"ok", true}, {"result", nullptr}}),
                              init["id"].get<std::string>().c_str()),
                  view.hostKey());
        EXPECT_TRUE(test::pumpUntil([&] { return view.isReady(); }));
        return init["payload"];
    }

    test::WebEditorAllowed allowed;
    test::TestProcessContext process;
    test::FakeEngine engine;
    WebEditorHosting hosting{process.clock(), &engine};
    test::TestSignIn ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    test::TestWindow window{process};
};

TEST_F(TaskWebBodyTest, TheBodyIsEditedInTheWebEditorAndItsChangesAreSaved)
{
    hold("t1", "It crashes");
    TaskEditor page(window.state(), {.taskId = QStringLiteral("t1")});
    page.show();
    EXPECT_EQ(page.descriptionField(), nullptr);
    auto* view = page.findChild<WebEditorView*>();
    ASSERT_NE(view, nullptr);
    clickInto(*view);
    const Json init = handshake(*view);
    EXPECT_EQ(init["mode"], "task");
    EXPECT_EQ(init["markdown"], "It crashes");
    EXPECT_EQ(init["autoHeight"], true);
    EXPECT_EQ(init["toolbar"], false);

    engine.last->post(pageMessage("change", Json::object({{"markdown", "It crashes on start"}})), view->hostKey());
    EXPECT_EQ(page.editedBody(), QStringLiteral("It crashes on start"));
    process.clock().advanceMs(2100);
    ASSERT_TRUE(test::pumpUntil([&] { return storedDescription("t1") == QStringLiteral("It crashes on start"); }));
}

TEST_F(TaskWebBodyTest, AFlushTakesThePagesTextBeforeSaving)
{
    hold("t1", "Draft");
    TaskEditor page(window.state(), {.taskId = QStringLiteral("t1")});
    page.show();
    auto* view = page.findChild<WebEditorView*>();
    ASSERT_NE(view, nullptr);
    clickInto(*view);
    handshake(*view);

    // The page answers "flush" with text it has not told yet.
    FakeHost& host = *engine.last;
    QCoro::Task<void> flushing = page.flushBody(true);
    ASSERT_TRUE(test::pumpUntil([&] { return !host.ofType("flush").isEmpty(); }));
    const std::string id = host.ofType("flush").last()["id"].get<std::string>();
    host.post(pageMessage("response", Json::object({{"ok", true}, {"result", Json::object({{"markdown", "Typed"}})}}),
                          id.c_str()),
              view->hostKey());
    test::waitForTask(std::move(flushing));
    EXPECT_EQ(page.editedBody(), QStringLiteral("Typed"));
    ASSERT_TRUE(test::pumpUntil([&] { return storedDescription("t1") == QStringLiteral("Typed"); }));
}

// A task is mostly opened to be read: its page runs no web engine until the body is clicked into,
// and the read-only rendering shows the body (or what a click there is for) meanwhile.
TEST_F(TaskWebBodyTest, OpeningATaskStartsNoEngineUntilTheBodyIsClickedInto)
{
    hold("t1", "It crashes");
    hold("t2", "");
    TaskEditor withBody(window.state(), {.taskId = QStringLiteral("t1")});
    TaskEditor empty(window.state(), {.taskId = QStringLiteral("t2")});
    withBody.show();
    empty.show();
    QCoreApplication::processEvents();
    auto* view = withBody.findChild<WebEditorView*>();
    auto* emptyView = empty.findChild<WebEditorView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(emptyView, nullptr);
    EXPECT_EQ(engine.hosts, 0);
    EXPECT_EQ(engine.warmPages, 0);
    EXPECT_FALSE(view->isStarted());
    EXPECT_TRUE(view->placeholderView()->isVisible());
    EXPECT_EQ(view->placeholderView()->markdown(), QStringLiteral("It crashes"));
    EXPECT_EQ(emptyView->placeholderView()->markdown(), QStringLiteral("*Add a description*"));

    clickInto(*view);
    EXPECT_TRUE(view->isStarted());
    EXPECT_EQ(engine.hosts, 1);
    EXPECT_FALSE(emptyView->isStarted());
    const Json init = handshake(*view);
    EXPECT_EQ(init["markdown"], "It crashes");
    EXPECT_FALSE(view->placeholderView()->isVisible());
    // The click meant to type: the page has the focus once it is ready.
    EXPECT_TRUE(view->webWidget()->isVisible());
    EXPECT_EQ(view->window()->focusWidget(), view->webWidget());
}

TEST_F(TaskWebBodyTest, AReadOnlyBodyNeverStartsTheEngine)
{
    hold("t1", "Fixed already");
    WebEditorController controller;
    WebEditorConfig config;
    config.controller = &controller;
    config.mode = EditorMode::task;
    config.initialMarkdown = QStringLiteral("Fixed already");
    config.editable = false;
    config.autoHeight = true;
    config.startOnActivation = true;
    WebEditorServices services;
    services.hosting = &hosting;
    WebEditorView view(std::move(config), std::move(services));
    view.resize(400, 100);
    view.show();
    clickInto(view);
    EXPECT_FALSE(view.isStarted());
    EXPECT_EQ(engine.hosts, 0);
    EXPECT_EQ(view.placeholderView()->markdown(), QStringLiteral("Fixed already"));
}

} // namespace
} // namespace tolvik

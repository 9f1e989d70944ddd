#include "core/document_editor/editor_bridge.h"
#include "core/document_editor/web_editor_controller.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/scripted_editor_page.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

namespace tolvik {
namespace {

class QuietEditorHandler final : public EditorBridgeHandler
{
public:
    void onNotification(const QString&, const Json&) override {}
    QCoro::Task<Json> onRequest(QString, Json) override { co_return Json(); }
};

class WebEditorControllerTest : public ::testing::Test
{
protected:
    std::unique_ptr<EditorBridge> makeBridge()
    {
        auto bridge = std::make_unique<EditorBridge>(handler, page.transport(), clock);
        page.connect(*bridge);
        return bridge;
    }

    QStringList sentTypes() const
    {
        QStringList types;
        for (const Json& message : page.received())
            types.append(QString::fromStdString(message["type"].get<std::string>()));
        return types;
    }

    test::FakeClock clock;
    QuietEditorHandler handler;
    test::ScriptedEditorPage page;
    WebEditorController controller;
};

TEST_F(WebEditorControllerTest, DropsContentAndFocusUntilReady)
{
    auto bridge = makeBridge();
    QSignalSpy readiness(&controller, &WebEditorController::readyChanged);
    controller.setContent(QStringLiteral("# Before"));
    controller.focus();
    controller.attach(bridge.get());
    controller.setContent(QStringLiteral("# Attached, not ready"));
    EXPECT_TRUE(page.received().isEmpty());
    EXPECT_FALSE(controller.isReady());

    controller.markReady();
    controller.setContent(QStringLiteral("# Now"));
    controller.focus();
    EXPECT_EQ(sentTypes(), (QStringList{QStringLiteral("setContent"), QStringLiteral("focus")}));
    EXPECT_EQ(page.received().at(0).dump(), R"({"v":1,"type":"setContent","payload":{"markdown":"# Now"}})");
    EXPECT_EQ(page.received().at(1)["payload"], Json::object());

    // A re-attach (the page restarted) is not ready until the next start.
    controller.attach(bridge.get());
    controller.setContent(QStringLiteral("# Lost"));
    EXPECT_EQ(page.received().size(), 2);
    ASSERT_EQ(readiness.size(), 2);
    EXPECT_EQ(readiness.at(0).at(0).toBool(), true);
    EXPECT_EQ(readiness.at(1).at(0).toBool(), false);
}

TEST_F(WebEditorControllerTest, MarkReadySendsTheHighlightsThenTheQueuedInsertsInOrder)
{
    auto bridge = makeBridge();
    const EditorCommentHighlight thread{QStringLiteral("t1"), Json{{"from", 3}, {"to", 9}}, true};
    controller.setComments({thread});
    const Json image = Json::array({editorImageNode(QStringLiteral("https://x.test/a.png")), editorParagraphNode()});
    const Json chart = Json::array({editorLiveChartNode(Json{{"kind", "bar"}}), editorParagraphNode()});
    controller.insertNodes(image, QStringLiteral("Image"));
    controller.attach(bridge.get());
    controller.insertNodes(chart, QStringLiteral("Chart"));
    EXPECT_TRUE(page.received().isEmpty());

    controller.markReady();
    ASSERT_EQ(sentTypes(), (QStringList{QStringLiteral("setComments"), QStringLiteral("insertNodes"),
                                        QStringLiteral("insertNodes")}));
    EXPECT_EQ(page.received()[0]["payload"].dump(),
              R"({"threads":[{"id":"t1","anchor":{"from":3,"to":9},"resolved":true}],"activeId":null})");
    EXPECT_EQ(page.received()[1]["payload"].dump(),
              R"({"content":[{"type":"image","attrs":{"src":"https://x.test/a.png","alt":""}},{"type":"paragraph"}],"label":"Image"})");
    EXPECT_EQ(page.received()[2]["payload"]["label"], "Chart");
    EXPECT_EQ(page.received()[2]["payload"]["content"][0].dump(), R"({"type":"liveChart","attrs":{"data":{"kind":"bar"}}})");
    EXPECT_EQ(controller.queuedInserts(), 0);

    // The highlights come back with every start; the inserts went once.
    page.clearReceived();
    controller.attach(bridge.get());
    controller.markReady();
    EXPECT_EQ(sentTypes(), QStringList{QStringLiteral("setComments")});
}

TEST_F(WebEditorControllerTest, AnEmptyHighlightListIsSentOnlyWhenSetWhileReady)
{
    auto bridge = makeBridge();
    controller.setComments({});
    controller.attach(bridge.get());
    controller.markReady();
    EXPECT_TRUE(page.received().isEmpty());

    controller.setComments({});
    ASSERT_EQ(page.received().size(), 1);
    EXPECT_EQ(page.received()[0]["payload"].dump(), R"({"threads":[],"activeId":null})");
}

TEST_F(WebEditorControllerTest, FlushGivesTheMarkdownTextOrNothing)
{
    EXPECT_EQ(test::waitForTask(controller.flush()), std::nullopt);
    auto bridge = makeBridge();
    controller.attach(bridge.get());
    EXPECT_EQ(test::waitForTask(controller.flush()), std::nullopt);
    EXPECT_TRUE(page.received().isEmpty());
    controller.markReady();

    struct Case
    {
        const char* name;
        Json answer; // the response payload
        std::optional<QString> markdown;
    };
    const QList<Case> cases = {
        {"text", Json{{"ok", true}, {"result", {{"markdown", "# Now"}}}}, QStringLiteral("# Now")},
        {"empty text", Json{{"ok", true}, {"result", {{"markdown", ""}}}}, QString()},
        {"a number", Json{{"ok", true}, {"result", {{"markdown", 12}}}}, std::nullopt},
        {"null", Json{{"ok", true}, {"result", {{"markdown", nullptr}}}}, std::nullopt},
        {"not an object", Json{{"ok", true}, {"result", "# Now"}}, std::nullopt},
        {"failed", Json{{"ok", false}, {"error", "busy"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page.clearReceived();
        QCoro::Task<std::optional<QString>> flushed = controller.flush();
        page.answer(page.lastRequest(QStringLiteral("flush"))["id"], c.answer);
        EXPECT_EQ(test::waitForTask(std::move(flushed)), c.markdown);
    }

    // A page that never answers gives nothing at the deadline.
    std::optional<std::optional<QString>> late;
    auto watch = [](QCoro::Task<std::optional<QString>> task,
                    std::optional<std::optional<QString>>* out) -> QCoro::Task<void> {
        *out = co_await std::move(task);
    };
    static_cast<void>(watch(controller.flush(), &late));
    clock.advanceMs(EditorBridge::kRequestDeadlineMs);
    ASSERT_TRUE(late.has_value());
    EXPECT_EQ(*late, std::nullopt);
}

TEST_F(WebEditorControllerTest, DetachesOnlyItsCurrentBridge)
{
    auto current = makeBridge();
    auto other = makeBridge();
    controller.attach(current.get());
    controller.markReady();
    controller.detach(other.get());
    EXPECT_TRUE(controller.isReady());
    EXPECT_EQ(controller.bridge(), current.get());

    controller.detach(current.get());
    EXPECT_FALSE(controller.isReady());
    EXPECT_EQ(controller.bridge(), nullptr);
    controller.markReady();
    EXPECT_FALSE(controller.isReady());
}

TEST(EditorRecords, WriteTheirKeysInOrder)
{
    EXPECT_EQ((EditorTheme{QStringLiteral("nord"), true, 1.25}).toJson().dump(),
              R"({"themePackId":"nord","brightness":"dark","fontScale":1.25})");
    EXPECT_EQ((EditorTheme{QStringLiteral("nord"), false, 1.0}).toJson()["brightness"], "light");
    EXPECT_EQ((EditorFeatures{true, false, true, false}).toJson().dump(),
              R"({"mentions":true,"upload":false,"comments":true,"pipelines":false})");
    const EditorTheme a{QStringLiteral("nord"), true, 1.25};
    EditorTheme b = a;
    EXPECT_EQ(qHash(a), qHash(b));
    b.fontScale = 1.5;
    EXPECT_NE(a, b);
}

} // namespace
} // namespace tolvik

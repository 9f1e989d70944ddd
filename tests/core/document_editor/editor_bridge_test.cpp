#include "core/document_editor/editor_bridge.h"
#include "core/document_editor/editor_protocol.h"
#include "support/fakes/fake_clock.h"
#include "support/fakes/scripted_editor_page.h"
#include "utils/async/async_errors.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

#include <QHash>

#include <memory>
#include <optional>

namespace tolvik {
namespace {

// How a task ended, watched without blocking so virtual time can run meanwhile.
template <typename T>
struct BridgeOutcome
{
    bool done = false;
    std::optional<T> value;
    QString error;
};

template <typename T>
QCoro::Task<void> bridgeWatch(QCoro::Task<T> task, std::shared_ptr<BridgeOutcome<T>> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
        } else {
            outcome->value = co_await std::move(task);
        }
    } catch (...) {
        outcome->error = exceptionText(std::current_exception());
    }
    outcome->done = true;
}

template <typename T>
std::shared_ptr<BridgeOutcome<T>> bridgeWatched(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<BridgeOutcome<T>>();
    static_cast<void>(bridgeWatch<T>(std::move(task), outcome));
    return outcome;
}

struct VoidMark
{
};

std::shared_ptr<BridgeOutcome<VoidMark>> bridgeWatchedVoid(QCoro::Task<void> task)
{
    auto wrapped = [](QCoro::Task<void> inner) -> QCoro::Task<VoidMark> {
        co_await std::move(inner);
        co_return VoidMark{};
    };
    return bridgeWatched<VoidMark>(wrapped(std::move(task)));
}

// The view's side: records notifications; answers requests with a scripted result or failure,
// or holds one open until the test completes it.
class RecordingEditorHandler final : public EditorBridgeHandler
{
public:
    void onNotification(const QString& type, const Json& payload) override { notifications.append({type, payload}); }

    QCoro::Task<Json> onRequest(QString type, Json payload) override
    {
        requests.append({type, payload});
        if (held.contains(type)) {
            const Completer<Json> open = held.value(type);
            co_return co_await open.task();
        }
        if (failures.contains(type))
            throw std::runtime_error(failures.value(type).toStdString());
        co_return results.value(type, Json());
    }

    QList<QPair<QString, Json>> notifications;
    QList<QPair<QString, Json>> requests;
    QHash<QString, Json> results;
    QHash<QString, QString> failures;
    QHash<QString, Completer<Json>> held;
};

class EditorBridgeTest : public ::testing::Test
{
protected:
    std::unique_ptr<EditorBridge> makeBridge()
    {
        auto bridge = std::make_unique<EditorBridge>(handler, page.transport(), clock);
        page.connect(*bridge);
        return bridge;
    }

    // The last answer the application sent to the page, for request `id`.
    Json answerTo(const QString& id) const
    {
        Json found;
        for (const Json& message : page.receivedOfType(QStringLiteral("response")))
            if (message.value("id", std::string()) == id.toStdString())
                found = message;
        return found;
    }

    void pageRequest(const QString& id, const QString& type, const Json& payload, const Json& version = 1)
    {
        Json message = Json::object();
        message["v"] = version;
        message["id"] = id.toStdString();
        message["type"] = type.toStdString();
        message["payload"] = payload;
        page.post(message);
    }

    test::FakeClock clock;
    RecordingEditorHandler handler;
    test::ScriptedEditorPage page;
};

TEST_F(EditorBridgeTest, NumbersRequestsPerBridgeAndFramesThemInOrder)
{
    auto first = makeBridge();
    const auto one = bridgeWatched(first->request(QStringLiteral("flush"), Json::object()));
    const auto two = bridgeWatched(first->request(QStringLiteral("flush"), Json::object()));
    ASSERT_EQ(page.received().size(), 2);
    const QString prefix = EditorBridge::requestIdPrefix();
    EXPECT_EQ(page.received()[0].dump(),
              QString(R"({"v":1,"id":")" + prefix + R"(-1","type":"flush","payload":{}})").toStdString());
    EXPECT_EQ(page.received()[1]["id"], QString(prefix + QStringLiteral("-2")).toStdString());

    // Answers match by id, in any order.
    page.answerOk(page.received()[1]["id"], Json{{"markdown", "second"}});
    page.answerOk(page.received()[0]["id"], nullptr);
    ASSERT_TRUE(one->done && two->done);
    EXPECT_TRUE(one->value->is_null());
    EXPECT_EQ((*two->value)["markdown"], "second");

    page.clearReceived();
    auto second = makeBridge();
    const auto fresh = bridgeWatched(second->request(QStringLiteral("flush"), Json::object()));
    EXPECT_EQ(page.received().at(0)["id"], QString(prefix + QStringLiteral("-1")).toStdString());
}

TEST_F(EditorBridgeTest, SettlesOnlyOnABooleanTrueAndNamesTheFailureOtherwise)
{
    struct Case
    {
        const char* name;
        Json payload;
        std::optional<Json> result; // nullopt: fails with `error`
        QString error;
    };
    const QList<Case> cases = {
        {"ok with result", Json{{"ok", true}, {"result", {{"a", 1}}}}, Json{{"a", 1}}, {}},
        {"ok without result", Json{{"ok", true}}, Json(), {}},
        {"ok false, no error", Json{{"ok", false}}, std::nullopt, QStringLiteral("request failed")},
        {"ok as text", Json{{"ok", "true"}, {"result", 1}}, std::nullopt, QStringLiteral("request failed")},
        {"ok as one", Json{{"ok", 1}, {"result", 1}}, std::nullopt, QStringLiteral("request failed")},
        {"error text", Json{{"ok", false}, {"error", "no room"}}, std::nullopt, QStringLiteral("no room")},
        {"error not text", Json{{"ok", false}, {"error", 7}}, std::nullopt, QStringLiteral("request failed")},
        {"payload a list", Json::array({true}), std::nullopt, QStringLiteral("malformed response")},
        {"payload missing", Json(), std::nullopt, QStringLiteral("malformed response")},
    };
    auto bridge = makeBridge();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page.clearReceived();
        const auto outcome = bridgeWatched(bridge->request(QStringLiteral("flush"), Json::object()));
        const Json id = page.received().at(0)["id"];
        if (c.payload.is_null()) {
            page.post(Json{{"v", 1}, {"id", id}, {"type", "response"}});
        } else {
            page.answer(id, c.payload);
        }
        ASSERT_TRUE(outcome->done);
        if (c.result) {
            ASSERT_TRUE(outcome->value.has_value()) << outcome->error.toStdString();
            EXPECT_EQ(*outcome->value, *c.result);
        } else {
            EXPECT_FALSE(outcome->value.has_value());
            EXPECT_EQ(outcome->error, c.error);
        }
    }
}

TEST_F(EditorBridgeTest, TimesOutAfterFiveSecondsAndIgnoresTheLateAnswer)
{
    auto bridge = makeBridge();
    const auto outcome = bridgeWatched(bridge->request(QStringLiteral("flush"), Json::object()));
    const Json id = page.received().at(0)["id"];
    clock.advanceMs(EditorBridge::kRequestDeadlineMs - 1);
    EXPECT_FALSE(outcome->done);
    clock.advanceMs(1);
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(outcome->error, QStringLiteral("flush timed out"));

    page.answerOk(id, Json{{"markdown", "late"}});
    EXPECT_FALSE(outcome->value.has_value());
    EXPECT_EQ(outcome->error, QStringLiteral("flush timed out"));
    // An answer settles the deadline: nothing is left to fire.
    const auto answered = bridgeWatched(bridge->request(QStringLiteral("flush"), Json::object()));
    page.answerOk(page.received().last()["id"], nullptr);
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(EditorBridgeTest, ARefusedScriptFailsItsRequestWithTheRefusal)
{
    auto bridge = makeBridge();
    page.setRefusing(true);
    const auto request = bridgeWatched(bridge->request(QStringLiteral("init"), Json::object()));
    ASSERT_TRUE(request->done);
    EXPECT_EQ(request->error, test::ScriptedEditorPage::refusalText());
    EXPECT_EQ(clock.pendingTimers(), 0);
    const auto note = bridgeWatchedVoid(bridge->notify(QStringLiteral("focus"), Json::object()));
    ASSERT_TRUE(note->done);
    EXPECT_EQ(note->error, test::ScriptedEditorPage::refusalText());
}

TEST_F(EditorBridgeTest, DeliversOnlyKnownNotificationsOfVersionOne)
{
    auto bridge = makeBridge();
    page.post(Json{{"v", 1.0}, {"type", "change"}, {"payload", {{"markdown", "# Hi"}}}});
    page.post(Json{{"v", 2}, {"type", "change"}, {"payload", {{"markdown", "ignored"}}}});
    page.post(Json{{"v", 1}, {"type", "somethingNew"}, {"payload", Json::object()}});
    page.post(Json{{"v", 1}, {"type", "ready"}, {"id", nullptr}, {"payload", Json::array({1})}});
    // Wrong field types are ignored.
    page.post(Json{{"v", "1"}, {"type", "saveNow"}});
    page.post(Json{{"v", 1}, {"type", 3}});
    page.post(Json{{"v", 1}, {"type", "saveNow"}, {"id", 5}});
    page.postText(QStringLiteral("[1,2]"));
    page.postText(QStringLiteral("{not json"));

    ASSERT_EQ(handler.notifications.size(), 2);
    EXPECT_EQ(handler.notifications[0].first, QStringLiteral("change"));
    EXPECT_EQ(handler.notifications[0].second, (Json{{"markdown", "# Hi"}}));
    EXPECT_EQ(handler.notifications[1].first, QStringLiteral("ready"));
    EXPECT_EQ(handler.notifications[1].second, Json::object());
    EXPECT_TRUE(page.received().isEmpty());
}

TEST_F(EditorBridgeTest, AnswersThePagesRequestsThroughTheHandler)
{
    auto bridge = makeBridge();
    handler.results.insert(QStringLiteral("listPeople"), Json::array({{{"id", "u1"}}}));
    handler.failures.insert(QStringLiteral("uploadImage"), QStringLiteral("Exception: Uploads are off here"));
    handler.failures.insert(QStringLiteral("searchMentions"), QStringLiteral("Mentions are off: Exception: inside"));

    pageRequest(QStringLiteral("p1"), QStringLiteral("listPeople"), Json::array({1, 2}));
    pageRequest(QStringLiteral("p2"), QStringLiteral("uploadImage"), Json{{"name", "a.png"}});
    pageRequest(QStringLiteral("p3"), QStringLiteral("ready"), Json::object());
    pageRequest(QStringLiteral("p4"), QStringLiteral("listPeople"), Json::object(), 2);
    pageRequest(QStringLiteral("p5"), QStringLiteral("searchMentions"), Json::object());
    pageRequest(QString(), QStringLiteral("listPeople"), Json::object());

    EXPECT_EQ(answerTo(QStringLiteral("p1")).dump(),
              R"({"v":1,"id":"p1","type":"response","payload":{"ok":true,"result":[{"id":"u1"}]}})");
    EXPECT_EQ(answerTo(QStringLiteral("p2"))["payload"], (Json{{"ok", false}, {"error", "Uploads are off here"}}));
    EXPECT_EQ(answerTo(QStringLiteral("p3"))["payload"]["error"], "unknown message type ready");
    EXPECT_EQ(answerTo(QStringLiteral("p4"))["payload"]["error"], "unsupported protocol version");
    EXPECT_EQ(answerTo(QStringLiteral("p5"))["payload"]["error"], "Mentions are off: Exception: inside");
    EXPECT_EQ(answerTo(QString())["payload"]["ok"], true) << "an empty id is still an id";

    // The list payload reached the handler as an empty object; "ready" with an id and the
    // version-2 request never reached it.
    ASSERT_EQ(handler.requests.size(), 4);
    EXPECT_EQ(handler.requests[0].second, Json::object());
    EXPECT_EQ(handler.requests[1].second, (Json{{"name", "a.png"}}));
    EXPECT_TRUE(handler.notifications.isEmpty());
}

TEST_F(EditorBridgeTest, AnswersConcurrentPageRequestsAsTheyFinish)
{
    auto bridge = makeBridge();
    const Completer<Json> slow;
    handler.held.insert(QStringLiteral("searchEntities"), slow);
    pageRequest(QStringLiteral("slow"), QStringLiteral("searchEntities"), Json::object());
    pageRequest(QStringLiteral("fast"), QStringLiteral("listPipelines"), Json::object());
    ASSERT_EQ(page.receivedOfType(QStringLiteral("response")).size(), 1);
    EXPECT_EQ(page.received().at(0)["id"], "fast");

    const auto idle = bridgeWatchedVoid(bridge->whenIdle());
    EXPECT_FALSE(idle->done);
    Completer<Json>(slow).complete(Json::array());
    EXPECT_EQ(page.received().last()["id"], "slow");
    EXPECT_TRUE(idle->done);
}

TEST_F(EditorBridgeTest, DisposeFailsWhatWaitsAndSilencesTheBridge)
{
    auto bridge = makeBridge();
    const auto pending = bridgeWatched(bridge->request(QStringLiteral("flush"), Json::object()));
    const Json id = page.received().at(0)["id"];
    bridge->dispose();
    ASSERT_TRUE(pending->done);
    EXPECT_EQ(pending->error, QStringLiteral("editor bridge closed"));
    EXPECT_EQ(clock.pendingTimers(), 0);

    const int evaluated = page.scriptsEvaluated();
    const auto later = bridgeWatched(bridge->request(QStringLiteral("flush"), Json::object()));
    ASSERT_TRUE(later->done);
    EXPECT_EQ(later->error, QStringLiteral("editor bridge closed"));
    const auto note = bridgeWatchedVoid(bridge->notify(QStringLiteral("focus"), Json::object()));
    EXPECT_TRUE(note->done);
    EXPECT_TRUE(note->error.isEmpty());
    page.answerOk(id, nullptr);
    page.post(Json{{"v", 1}, {"type", "saveNow"}});
    pageRequest(QStringLiteral("p1"), QStringLiteral("listPeople"), Json::object());
    EXPECT_EQ(page.scriptsEvaluated(), evaluated);
    EXPECT_TRUE(handler.notifications.isEmpty());
    EXPECT_TRUE(handler.requests.isEmpty());
}

TEST_F(EditorBridgeTest, WhenIdleIsImmediateWhenQuietAndEndsByTheDeadline)
{
    auto bridge = makeBridge();
    EXPECT_TRUE(bridgeWatchedVoid(bridge->whenIdle())->done);

    const auto open = bridgeWatched(bridge->request(QStringLiteral("flush"), Json::object()));
    const auto idle = bridgeWatchedVoid(bridge->whenIdle());
    clock.advanceMs(EditorBridge::kRequestDeadlineMs - 1);
    EXPECT_FALSE(idle->done);
    clock.advanceMs(1);
    EXPECT_TRUE(open->done);
    EXPECT_TRUE(idle->done);
    EXPECT_TRUE(idle->error.isEmpty());
}

TEST(EditorProtocol, TheScriptCarriesTheMessageTextAsAStringLiteral)
{
    const std::string message = R"({"v":1,"type":"setContent","payload":{"markdown":"a \"q\" \\ </script>\n\u2028é"}})";
    const QString script = editorReceiveScript(message);
    const QString head = QStringLiteral("window.tolvikEditor && window.tolvikEditor.receive(");
    ASSERT_TRUE(script.startsWith(head));
    ASSERT_TRUE(script.endsWith(QStringLiteral(");")));
    const QString literal = script.mid(head.size(), script.size() - head.size() - 2);
    EXPECT_TRUE(literal.startsWith(QLatin1Char('"')));
    EXPECT_FALSE(literal.contains(QLatin1Char('\n')));
    EXPECT_EQ(Json::parse(literal.toStdString()).get<std::string>(), message);
}

TEST(EditorProtocol, TheHostEnvelopeNeedsTheKeyAndAStringMessage)
{
    const QString key = QStringLiteral("k-123");
    const QString inner = QStringLiteral(R"({"v":1,"type":"saveNow"})");
    struct Case
    {
        const char* name;
        QString post;
        std::optional<QString> body;
    };
    const QList<Case> cases = {
        {"correct", test::ScriptedEditorPage::envelope(inner, key), inner},
        {"inner text kept as is", test::ScriptedEditorPage::envelope(QStringLiteral(" not even json "), key),
         QStringLiteral(" not even json ")},
        {"wrong key", test::ScriptedEditorPage::envelope(inner, QStringLiteral("k-124")), std::nullopt},
        {"missing key", QStringLiteral(R"({"message":"{}"})"), std::nullopt},
        {"key not text", QStringLiteral(R"({"key":123,"message":"{}"})"), std::nullopt},
        {"message an object", QStringLiteral(R"({"key":"k-123","message":{"v":1}})"), std::nullopt},
        {"message missing", QStringLiteral(R"({"key":"k-123"})"), std::nullopt},
        {"not json", QStringLiteral("key=k-123"), std::nullopt},
        {"a list", QStringLiteral(R"(["k-123","{}"])"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hostMessageBody(c.post, key), c.body);
    }
    EXPECT_EQ(hostMessageBody(test::ScriptedEditorPage::envelope(inner, QString()), QString()), std::nullopt);
}

} // namespace
} // namespace tolvik

#include "providers/notifications/notification_handler_service.h"

#include "platform/host_channels.h"
#include "services/calls/call_trace.h"
#include "utils/prefs/preferences.h"

#include "support/fakes/fake_call_engine.h"
#include "support/fakes/fake_clock.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <stdexcept>

namespace tolvik {
namespace {

class CallNotificationTapsTest : public ::testing::Test
{
protected:
    CallNotificationTapsTest()
    {
        NotificationHandlerService::clearPendingCallForTesting();
        CallTrace::instance().clear();
        DurableTraceQueueOptions queue;
        queue.tokenSource = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
        queue.rootFolder = dir.path();
        trace = std::make_unique<EntryTrace>(queue, &prefs, [] { return true; });
        engine = fakes.engine();
        NotificationHandlerOptions options;
        options.trace = trace.get();
        options.channels = &channels;
        options.supabaseReady = [this] { return ready; };
        options.signedInUserId = [this] { return userId; };
        options.lookupCall = [this](QString id) -> QCoro::Task<std::optional<Json>> {
            lookups.append(id);
            if (lookupFails)
                throw std::runtime_error("backend down");
            co_return session;
        };
        options.calls = &engine;
        service = std::make_unique<NotificationHandlerService>(options);
    }
    ~CallNotificationTapsTest() override { NotificationHandlerService::clearPendingCallForTesting(); }

    bool tap(Json data) { return test::waitForTask(service->handleCallNotificationTap(std::move(data))); }
    QStringList log() const { return fakes.log->lines; }
    QStringList traceMessages() const
    {
        QStringList out;
        for (const CallTraceEntry& entry : CallTrace::instance().entries())
            out.append(entry.message);
        return out;
    }
    const CallTraceEntry* traced(const QString& message) const
    {
        for (const CallTraceEntry& entry : CallTrace::instance().entries()) {
            if (entry.message == message)
                return &entry;
        }
        return nullptr;
    }

    test::FakeClock clock;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.json"))};
    HostChannels channels;
    std::unique_ptr<EntryTrace> trace;
    test::FakeCallEngine fakes;
    CallEngine engine;
    std::unique_ptr<NotificationHandlerService> service;
    bool ready = true;
    std::optional<QString> userId = QStringLiteral("me");
    std::optional<Json> session;
    bool lookupFails = false;
    QStringList lookups;
};

TEST_F(CallNotificationTapsTest, ARingIsPresentedWithTheBuiltRoomInvitationAndCaller)
{
    // No "session_id": the uuid names the call; no "chat_room_id" or "caller_name" either.
    EXPECT_TRUE(tap(Json{{"uuid", "u-1"}, {"caller_id", "bob"}, {"call_type", "video"}, {"invitation_id", "inv"}}));
    EXPECT_EQ(log(), QStringList{"system.show u-1"});
    EXPECT_TRUE(lookups.isEmpty()) << "only an answer reads the session";
    ASSERT_EQ(fakes.systemCalls->shown.size(), 1u);
    const auto& shown = fakes.systemCalls->shown.front();
    EXPECT_TRUE(shown.video);
    EXPECT_EQ(shown.sessionId, QStringLiteral("u-1"));
    EXPECT_EQ(shown.room.id, QStringLiteral("u-1"));
    EXPECT_EQ(shown.room.name, QStringLiteral("Incoming Call"));
    EXPECT_EQ(shown.room.type, ChatRoomType::direct);
    EXPECT_EQ(shown.room.participantIds, (QStringList{"bob", "me"}));
    EXPECT_EQ(shown.room.adminIds, QStringList{"bob"});
    EXPECT_FALSE(shown.room.allowAiAssistant);
    EXPECT_EQ(shown.room.notificationSettings.value(QStringLiteral("all_messages")), true);
    EXPECT_EQ(shown.invitation.invitationId, QStringLiteral("inv"));
    EXPECT_EQ(shown.invitation.callerName, QStringLiteral("Incoming Call"));
    ASSERT_EQ(shown.participants.size(), 1);
    EXPECT_EQ(shown.participants.first().id, QStringLiteral("bob"));
    EXPECT_EQ(shown.participants.first().isOnline, true);
    const CallTraceEntry* reached = traced(QStringLiteral("ring reached the notification fan-in"));
    ASSERT_NE(reached, nullptr);
    EXPECT_EQ(reached->callId, QStringLiteral("u-1"));
    EXPECT_EQ(reached->fields["call_type"], "video");
}

TEST_F(CallNotificationTapsTest, TapsThatNameNoCallOrAnotherUserAreDropped)
{
    struct Case
    {
        const char* name;
        Json data;
        const char* message;
    };
    const Case cases[] = {
        {"no caller, even for an answer", Json{{"session_id", "s1"}, {"action", "answer"}},
         "ring dropped: the payload names no call"},
        {"no session", Json{{"caller_id", "bob"}}, "ring dropped: the payload names no call"},
        {"another callee", Json{{"session_id", "s1"}, {"caller_id", "bob"}, {"callee_id", "someone"}},
         "ring dropped: it names a different user"},
        {"another target", Json{{"session_id", "s1"}, {"caller_id", "bob"}, {"target_user_id", "x"}},
         "ring dropped: it names a different user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CallTrace::instance().clear();
        fakes.log->lines.clear();
        EXPECT_FALSE(tap(c.data));
        EXPECT_TRUE(log().isEmpty());
        EXPECT_NE(traced(QString::fromLatin1(c.message)), nullptr) << traceMessages().join(u'|').toStdString();
    }
    EXPECT_FALSE(tap(Json::array({1, 2})));
    const CallTraceEntry* notMap = traced(QStringLiteral("ring dropped: the payload is not a map"));
    ASSERT_NE(notMap, nullptr);
    EXPECT_EQ(notMap->level, TraceLevel::error);
    EXPECT_EQ(notMap->fields["runtime_type"], "array");
}

TEST_F(CallNotificationTapsTest, ACalleeThatDiffersOnlyInCaseIsThisUser)
{
    userId = QStringLiteral("User-42");
    EXPECT_TRUE(tap(Json{{"session_id", "s1"}, {"caller_id", "bob"}, {"callee_id", "user-42"}}));
    EXPECT_EQ(log(), QStringList{"system.show s1"});
}

TEST_F(CallNotificationTapsTest, AnAnswerShowsConnectingAcceptsAndOpensTheCallThenDismisses)
{
    session = Json{{"status", "ringing"}};
    fakes.answers->outcome.kind = AcceptOutcome::Kind::joinable;
    EXPECT_TRUE(tap(Json{{"session_id", "s1"}, {"uuid", "ck-1"}, {"action", "answer"}, {"caller_id", "bob"},
                         {"caller_name", "Bob"}}));
    EXPECT_EQ(lookups, QStringList{"s1"});
    EXPECT_EQ(log(), (QStringList{"nav.connecting s1 Bob voice", "system.accepted s1",
                                  "answers.accept s1 notification ck-1", "nav.open bob Bob voice ck-1",
                                  "nav.dismiss notification"}));
}

TEST_F(CallNotificationTapsTest, AnAnswerByItsOutcomeAndItsSessionStatus)
{
    const Json answer{{"session_id", "s1"}, {"action", "answer"}, {"caller_id", "bob"}, {"caller_name", "Bob"}};

    // An ended call is dropped, and the connecting page still goes.
    session = Json{{"status", "ended"}};
    EXPECT_FALSE(tap(answer));
    EXPECT_EQ(log(), (QStringList{"nav.connecting s1 Bob voice", "nav.dismiss notification"}));
    EXPECT_EQ(traced(QStringLiteral("ring dropped: the call is already over"))->fields["session_status"], "ended");

    // An unreadable status goes on; a failed accept shows the toast.
    fakes.log->lines.clear();
    lookupFails = true;
    fakes.answers->outcome = AcceptOutcome{.kind = AcceptOutcome::Kind::failed, .errorCode = QStringLiteral("mic_denied")};
    EXPECT_TRUE(tap(answer));
    EXPECT_EQ(log(), (QStringList{"nav.connecting s1 Bob voice", "system.accepted s1",
                                  "answers.accept s1 notification -", "overlay.failed mic_denied",
                                  "nav.dismiss notification"}));
    EXPECT_EQ(traced(QStringLiteral("ring status check failed, presenting anyway"))->fields["detail"], "backend down");

    // Already claimed elsewhere: answered, nothing more.
    fakes.log->lines.clear();
    fakes.answers->outcome.kind = AcceptOutcome::Kind::alreadyClaimed;
    EXPECT_TRUE(tap(answer));
    EXPECT_EQ(log().size(), 4);
    EXPECT_EQ(log().last(), QStringLiteral("nav.dismiss notification"));

    // A failure is traced at error level, the trace is sent and the page goes.
    fakes.log->lines.clear();
    fakes.answers->throws = true;
    EXPECT_FALSE(tap(answer));
    EXPECT_EQ(log().last(), QStringLiteral("nav.dismiss notification"));
    const CallTraceEntry* lost = traced(QStringLiteral("ring lost in the notification fan-in"));
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->level, TraceLevel::error);
    EXPECT_EQ(lost->fields["detail"], "accept broke");
    EXPECT_EQ(CallTrace::instance().flushCount(), 1);
}

TEST_F(CallNotificationTapsTest, AnEarlyTapIsStashedReplacedAndAnsweredOnceWhenReady)
{
    ready = false;
    EXPECT_FALSE(tap(Json{{"session_id", "s1"}, {"caller_id", "bob"}, {"action", "answer"}}));
    EXPECT_EQ(traced(QStringLiteral("answer stashed until the app is up"))->fields["reason"], "supabase_not_ready");
    ready = true;
    userId.reset();
    EXPECT_FALSE(tap(Json{{"session_id", "s2"}, {"caller_id", "carol"}, {"action", "answer"}}));
    EXPECT_EQ(CallTrace::instance().entries().back().fields["reason"], "auth_not_restored");
    EXPECT_EQ(NotificationHandlerService::pendingCall()->value("session_id", std::string()), "s2");

    // Not signed in yet: the stash stays.
    test::waitForTask(NotificationHandlerService::tryProcessPendingCall(service.get()));
    EXPECT_TRUE(log().isEmpty());
    EXPECT_TRUE(NotificationHandlerService::pendingCall().has_value());

    userId = QStringLiteral("me");
    test::waitForTask(NotificationHandlerService::tryProcessPendingCall(service.get()));
    test::waitForTask(NotificationHandlerService::tryProcessPendingCall(service.get()));
    EXPECT_EQ(log().filter(QStringLiteral("answers.accept")), QStringList{"answers.accept s2 notification -"});
    EXPECT_FALSE(NotificationHandlerService::pendingCall().has_value());
    EXPECT_NE(traced(QStringLiteral("replaying the answer that arrived before the app was up")), nullptr);
}

} // namespace
} // namespace tolvik

#include "screens/meetings/meeting_join_screen.h"

#include "services/backend/backend_api_exception.h"
#include "support/fakes/fake_clock.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "widgets/ui/controls/app_button.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>

namespace tolvik {
namespace {

class MeetingJoinScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        screen.reset();
        joinCodes.clear();
        joinAnswers.clear();
        statusReads.clear();
        handedOver.clear();
        statusAnswer = {};
        handOverAnswer = {};
        MeetingJoinPorts ports;
        ports.join = [this](QString code) -> QCoro::Task<Json> {
            joinCodes.append(code);
            if (joinAnswers.empty())
                throw std::runtime_error("no answer scripted");
            Completer<Json> next = joinAnswers.front();
            joinAnswers.pop_front();
            co_return co_await next.task();
        };
        ports.status = [this](QString requestId) {
            statusReads.append(requestId);
            return statusAnswer.task();
        };
        ports.events = [this](std::function<void(InboxEvent)> sink) {
            eventSink = std::move(sink);
            return std::function<void()>([this] { eventSink = nullptr; });
        };
        ports.onReconnect = [this](std::function<void()> callback) {
            reconnect = std::move(callback);
            return std::function<void()>([this] { reconnect = nullptr; });
        };
        ports.handOver = [this](Json answer, QString) {
            handedOver.append(answer);
            return handOverAnswer.task();
        };
        ports.close = [this] { ++closed; };
        screen = std::make_unique<MeetingJoinScreen>(QStringLiteral("abc-def"), std::move(ports));
    }

    Completer<Json> scriptJoin()
    {
        Completer<Json> answer;
        joinAnswers.push_back(answer);
        return answer;
    }

    void event(const char* requestId, const char* status)
    {
        ASSERT_TRUE(eventSink);
        eventSink(InboxEvent{QStringLiteral("meetings.join_request"), QString(),
                             Json{{"request_id", requestId}, {"status", status}}, std::nullopt});
    }

    QString shownError() const
    {
        auto* label = screen->findChild<QLabel*>(QStringLiteral("joinError"));
        return label && label->isVisible() ? label->text() : QString();
    }

    test::FakeClock clock;
    QStringList joinCodes;
    std::deque<Completer<Json>> joinAnswers;
    QStringList statusReads;
    Completer<Json> statusAnswer;
    std::function<void(InboxEvent)> eventSink;
    std::function<void()> reconnect;
    QList<Json> handedOver;
    Completer<void> handOverAnswer;
    int closed = 0;
    std::unique_ptr<MeetingJoinScreen> screen;
};

TEST_F(MeetingJoinScreenTest, AJoinLetInAtOnceOpensTheCallWithItsOwnAnswerAndClosesUnderIt)
{
    Completer<Json> answer = scriptJoin();
    spawn(screen->joinMeeting(), "test join");
    EXPECT_EQ(screen->heading(), QStringLiteral("Joining meeting..."));
    answer.complete(Json{{"session_id", "s1"}, {"media", Json::object()}});
    ASSERT_EQ(handedOver.size(), 1);
    EXPECT_EQ(handedOver.first().value("session_id", std::string()), "s1");
    EXPECT_EQ(screen->heading(), QStringLiteral("Joining meeting..."));
    handOverAnswer.complete();
    EXPECT_EQ(joinCodes, QStringList{QStringLiteral("abc-def")});
    // Handed over, the screen closes: nothing under the call reads "Meeting Joined" once it is left.
    EXPECT_EQ(closed, 1);
    EXPECT_NE(screen->heading(), QStringLiteral("Meeting Joined"));
    EXPECT_TRUE(screen->joined());
    EXPECT_FALSE(screen->joining());
    // A late second ask (an approval told twice) joins nothing more.
    spawn(screen->joinMeeting(), "test second join");
    EXPECT_EQ(joinCodes.size(), 1);
}

TEST_F(MeetingJoinScreenTest, ARefusedJoinShowsItsSentenceAfterOnePostAndRetrySendsOneMore)
{
    struct Case
    {
        std::exception_ptr failure;
        QString sentence;
        bool conflict;
    };
    const QList<Case> cases{
        {std::make_exception_ptr(BackendApiException(404, QStringLiteral("not_found"), QStringLiteral("No meeting has this code"))),
         QStringLiteral("Meeting not found. The code may be invalid or expired."), false},
        {std::make_exception_ptr(BackendApiException(std::nullopt, QStringLiteral("network_error"), QStringLiteral("refused"))),
         QStringLiteral("Network error. Check your internet connection and try again."), false},
        {std::make_exception_ptr(
             BackendApiException(409, QStringLiteral("unique_active_call_per_chat"), QStringLiteral("Call exists"))),
         QStringLiteral("This meeting already has an active session. The previous call may not have ended properly."), true},
        {std::make_exception_ptr(BackendApiException(409, QStringLiteral("http_409"), QStringLiteral("Session already exists"))),
         QStringLiteral("This meeting already has an active session. The previous call may not have ended properly."), true},
        {std::make_exception_ptr(BackendApiException(500, QStringLiteral("http_500"), QStringLiteral("boom"))),
         QStringLiteral("Failed to join meeting. Please try again."), false},
    };
    for (const Case& c : cases) {
        SetUp();
        Completer<Json> answer = scriptJoin();
        spawn(screen->joinMeeting(), "test join");
        answer.fail(c.failure);
        EXPECT_EQ(joinCodes.size(), 1) << c.sentence.toStdString();
        EXPECT_TRUE(handedOver.isEmpty());
        EXPECT_EQ(screen->error(), c.sentence);
        EXPECT_EQ(screen->conflict(), c.conflict);
        EXPECT_EQ(screen->heading(), QStringLiteral("Error"));
        EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("joinRetry")), nullptr);
        EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("joinCancel")) != nullptr, c.conflict);
        // Every failure has a way back: the conflict's Cancel, or Go Back.
        EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("joinBack")) != nullptr, !c.conflict);
        EXPECT_FALSE(screen->joined());

        Completer<Json> again = scriptJoin();
        screen->retry();
        EXPECT_EQ(joinCodes.size(), 2);
        again.complete(Json{{"session_id", "s2"}});
        EXPECT_EQ(handedOver.size(), 1);
    }
}

TEST_F(MeetingJoinScreenTest, AFailedJoinGoesBackByItsButtonOrEscape)
{
    Completer<Json> answer = scriptJoin();
    spawn(screen->joinMeeting(), "test join");
    answer.fail(std::make_exception_ptr(BackendApiException(500, QStringLiteral("http_500"), QStringLiteral("boom"))));
    ASSERT_EQ(screen->error(), QStringLiteral("Failed to join meeting. Please try again."));
    auto* back = screen->findChild<AppButton*>(QStringLiteral("joinBack"));
    ASSERT_NE(back, nullptr);
    Q_EMIT back->tapped();
    EXPECT_EQ(closed, 1);

    screen->show();
    QApplication::setActiveWindow(screen.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    QTest::keyClick(screen.get(), Qt::Key_Escape);
    EXPECT_EQ(closed, 2);
}

TEST_F(MeetingJoinScreenTest, AHandOverThatNeverFinishesTimesOutAfterThirtySeconds)
{
    Completer<Json> answer = scriptJoin();
    spawn(screen->joinMeeting(), "test join");
    answer.complete(Json{{"session_id", "s1"}});
    clock.advanceMs(MeetingJoinScreen::kHandOverMs - 1);
    EXPECT_TRUE(screen->joining());
    clock.advanceMs(1);
    EXPECT_EQ(screen->error(), QStringLiteral("Joining timed out. Please check the meeting code and try again."));
    EXPECT_FALSE(screen->joined());
}

TEST_F(MeetingJoinScreenTest, TheLobbyNamesTheMeetingOrItselfAndReadsTheStatusAtOnceAndAfterReconnects)
{
    Completer<Json> answer = scriptJoin();
    spawn(screen->joinMeeting(), "test join");
    answer.complete(Json{{"status", "pending"}, {"request_id", "rq1"}});
    EXPECT_TRUE(screen->inLobby());
    EXPECT_EQ(screen->heading(), QStringLiteral("Meeting Lobby"));
    EXPECT_EQ(statusReads, QStringList{QStringLiteral("rq1")});
    statusAnswer.complete(Json{{"status", "pending"}});
    EXPECT_TRUE(screen->inLobby());
    statusAnswer = {};
    ASSERT_TRUE(reconnect);
    reconnect();
    EXPECT_EQ(statusReads.size(), 2);
    // Another request's news is not ours.
    event("rq-other", "approved");
    EXPECT_TRUE(screen->inLobby());

    SetUp();
    Completer<Json> titled = scriptJoin();
    spawn(screen->joinMeeting(), "test join");
    titled.complete(Json{{"status", "pending"}, {"request_id", "rq2"}, {"meeting_title", "Design review"}});
    EXPECT_EQ(screen->heading(), QStringLiteral("Design review"));
    screen->leave();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(eventSink);
}

TEST_F(MeetingJoinScreenTest, AnApprovalHeardTwiceStartsOneJoin)
{
    Completer<Json> knock = scriptJoin();
    spawn(screen->joinMeeting(), "test join");
    knock.complete(Json{{"status", "pending"}, {"request_id", "rq1"}});
    Completer<Json> letIn = scriptJoin();
    statusAnswer.complete(Json{{"status", "approved"}});
    EXPECT_FALSE(screen->inLobby());
    EXPECT_EQ(joinCodes.size(), 2);
    // The event of the same approval comes after the catch-up read.
    if (eventSink)
        event("rq1", "approved");
    EXPECT_EQ(joinCodes.size(), 2);
    letIn.complete(Json{{"session_id", "s1"}});
    EXPECT_EQ(handedOver.size(), 1);
}

TEST_F(MeetingJoinScreenTest, ARefusalByTheHostOffersRetryWhichKnocksAgain)
{
    Completer<Json> knock = scriptJoin();
    spawn(screen->joinMeeting(), "test join");
    knock.complete(Json{{"status", "pending"}, {"request_id", "rq1"}});
    statusAnswer.complete(Json{{"status", "pending"}});
    event("rq1", "rejected");
    EXPECT_EQ(screen->error(), QStringLiteral("The host declined your request to join."));
    EXPECT_FALSE(screen->conflict());
    EXPECT_FALSE(screen->inLobby());
    EXPECT_EQ(joinCodes.size(), 1);

    Completer<Json> again = scriptJoin();
    statusAnswer = {};
    screen->retry();
    EXPECT_EQ(joinCodes.size(), 2);
    again.complete(Json{{"status", "pending"}, {"request_id", "rq2"}});
    EXPECT_TRUE(screen->inLobby());
    EXPECT_EQ(screen->requestId(), QStringLiteral("rq2"));
}

} // namespace
} // namespace tolvik

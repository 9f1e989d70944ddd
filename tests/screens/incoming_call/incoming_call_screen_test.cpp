#include "screens/incoming_call/incoming_call_screen.h"
#include "widgets/calls/call_controls.h"

#include "models/chat/rooms/chat_participant.h"
#include "services/calls/call_trace.h"
#include "utils/async/completer.h"
#include "widgets/calls/incoming_call_views.h"
#include "widgets/people/person_avatar.h"

#include "support/pump_until.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <QTest>

namespace tolvik {
namespace {

// Answers from a completer the test settles; declines and cancels are written down.
class ScriptedRingActions final : public IncomingRingActions
{
public:
    QCoro::Task<AcceptOutcome> accept(IncomingRing ring, std::function<bool()> stillWanted) override
    {
        accepted.append(ring.sessionId);
        wanted = std::move(stillWanted);
        const Completer<AcceptOutcome> held = outcome;
        co_return co_await held.task();
    }
    void decline(const QString& sessionId) override { declined.append(sessionId); }
    void cancelAnswer(const QString& sessionId) override { cancelled.append(sessionId); }

    Completer<AcceptOutcome> outcome;
    std::function<bool()> wanted;
    QStringList accepted;
    QStringList declined;
    QStringList cancelled;
};

ChatParticipant person(const QString& id, const QString& name)
{
    ChatParticipant p;
    p.id = id;
    p.name = name;
    return p;
}

IncomingRing groupRing()
{
    IncomingRing ring;
    ring.sessionId = QStringLiteral("s1");
    ring.invitation.sessionId = ring.sessionId;
    ring.invitation.callerId = QStringLiteral("caller");
    ring.invitation.callerName = QStringLiteral("Ada");
    ring.invitation.callTitle = QStringLiteral("Standup");
    ring.roomId = QStringLiteral("r1");
    ring.roomName = QStringLiteral("Team");
    ring.directRoom = false;
    ring.teamName = QStringLiteral("DM");
    ring.participants = {person(QStringLiteral("caller"), QStringLiteral("Ada")), person(QStringLiteral("me"), QStringLiteral("Me"))};
    for (int i = 1; i <= 5; ++i)
        ring.participants.append(person(QStringLiteral("p%1").arg(i), QStringLiteral("P%1").arg(i)));
    return ring;
}

QString labelText(const QWidget& root, const QString& name)
{
    const QLabel* label = root.findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<none>");
}

AcceptOutcome outcomeOf(AcceptOutcome::Kind kind)
{
    AcceptOutcome outcome;
    outcome.kind = kind;
    return outcome;
}

class IncomingCallScreenTest : public ::testing::Test
{
protected:
    void SetUp() override { CallTrace::instance().clear(); }
    void TearDown() override { CallTrace::instance().clear(); }
    std::shared_ptr<ScriptedRingActions> actions = std::make_shared<ScriptedRingActions>();
};

TEST_F(IncomingCallScreenTest, TheFullScreenOfAGroupRingShowsItsTitleAndTheOtherPeople)
{
    IncomingCallScreen screen(groupRing(), false, actions, QStringLiteral("me"));
    screen.resize(480, 800);
    screen.show();
    IncomingCallFullView* full = screen.fullView();
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(labelText(*full, QStringLiteral("incomingCallFull.group")), QStringLiteral("Group: Standup"));
    EXPECT_EQ(full->shownCallerAvatars(), 4);
    EXPECT_EQ(labelText(*full, QStringLiteral("incomingCallFull.count")), QStringLiteral("Group call · 6 people"));
    EXPECT_EQ(labelText(*full, QStringLiteral("incomingCallFull.more")), QStringLiteral("+1 more"));
    EXPECT_EQ(labelText(*full, QStringLiteral("incomingCallFull.subtitle")), QStringLiteral("Direct Message"));
    EXPECT_EQ(labelText(*full, QStringLiteral("incomingCallFull.status")),
              QStringLiteral("Incoming group voice call - Standup"));
    for (const PersonAvatar* face : full->findChildren<PersonAvatar*>(QStringLiteral("incomingCallFull.otherCaller")))
        EXPECT_NE(face->config().id, QStringLiteral("me"));

    // Accept shows the connecting view; its cancel gives the answer up and asks to close.
    int closes = 0;
    QObject::connect(&screen, &IncomingCallScreen::closeRequested, [&] { ++closes; });
    screen.findChild<CallRoundButton*>(QStringLiteral("incomingCallFull.accept"))->click();
    EXPECT_TRUE(screen.answering());
    ASSERT_NE(screen.connectingView(), nullptr);
    screen.connectingView()->findChild<CallControlButton*>(QStringLiteral("callConnecting.cancel"))->activate();
    EXPECT_EQ(actions->cancelled, QStringList{QStringLiteral("s1")});
    EXPECT_EQ(closes, 1);
}

TEST_F(IncomingCallScreenTest, TheCardAnswersOnceAndClosesWhenTheAnswerCannotGoOn)
{
    IncomingCallScreen screen(groupRing(), true, actions, QStringLiteral("me"));
    screen.show();
    ASSERT_NE(screen.card(), nullptr);
    EXPECT_EQ(screen.card()->statusText(), QStringLiteral("Incoming call · Group..."));
    EXPECT_EQ(screen.card()->fromText(), QStringLiteral("from Standup"));
    int closes = 0;
    QObject::connect(&screen, &IncomingCallScreen::closeRequested, [&] { ++closes; });

    screen.acceptCall();
    screen.acceptCall();
    EXPECT_EQ(actions->accepted, QStringList{QStringLiteral("s1")}) << "a second accept while answering does nothing";
    EXPECT_EQ(screen.card()->statusText(), QStringLiteral("Connecting..."));
    EXPECT_FALSE(screen.card()->acceptShown());
    ASSERT_TRUE(actions->wanted);
    EXPECT_TRUE(actions->wanted());
    actions->outcome.complete(outcomeOf(AcceptOutcome::Kind::alreadyClaimed));
    test::drainEvents();
    EXPECT_EQ(closes, 1);
}

TEST_F(IncomingCallScreenTest, AFailedAnswerWithNobodyToCloseTheScreenRingsAgain)
{
    IncomingCallScreen screen(groupRing(), true, actions, QStringLiteral("me"));
    screen.acceptCall();
    // While answering the card's one button cancels.
    QTest::mouseClick(screen.card()->declineButton(), Qt::LeftButton, {}, screen.card()->declineButton()->rect().center());
    EXPECT_EQ(actions->cancelled, QStringList{QStringLiteral("s1")});
    EXPECT_FALSE(screen.answering()) << "nobody took the close: the ring shows again";

    screen.acceptCall();
    actions->outcome.complete(outcomeOf(AcceptOutcome::Kind::failed));
    test::drainEvents();
    EXPECT_FALSE(screen.answering());
    EXPECT_TRUE(screen.card()->acceptShown());
    QTest::mouseClick(screen.card()->declineButton(), Qt::LeftButton, {}, screen.card()->declineButton()->rect().center());
    EXPECT_EQ(actions->declined, QStringList{QStringLiteral("s1")});
}

TEST_F(IncomingCallScreenTest, ARingAlreadyAnsweredFromABannerOnlyCloses)
{
    IncomingRing ring = groupRing();
    ring.payload = Json{{"action", "answer"}};
    IncomingCallScreen screen(ring, true, actions, QStringLiteral("me"));
    int closes = 0;
    QObject::connect(&screen, &IncomingCallScreen::closeRequested, [&] { ++closes; });
    screen.acceptCall();
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(actions->accepted.isEmpty());
    EXPECT_FALSE(screen.answering());
}

} // namespace
} // namespace tolvik

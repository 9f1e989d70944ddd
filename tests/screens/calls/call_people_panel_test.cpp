#include "screens/calls/call_people_panel.h"

#include "utils/async/completer.h"
#include "widgets/calls/join_request_row.h"
#include "widgets/calls/tiles/call_person_menu.h"
#include "widgets/common/layer_controller.h"
#include "widgets/common/layer_scope.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/sharing/person_row.h"
#include "widgets/ui/controls/app_button.h"

#include "support/fakes/fake_clock.h"
#include "support/fixtures/task_outcome.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <stdexcept>

namespace tolvik {
namespace call_people_panel_test {

CallPerson person(const char* key, const char* name, CallPresence presence, bool local = false)
{
    CallPerson p;
    p.key = QString::fromLatin1(key);
    p.identity = QString::fromLatin1(key);
    p.userId = QString::fromLatin1(key);
    p.name = QString::fromLatin1(name);
    p.presence = presence;
    p.isLocal = local;
    return p;
}

ChatParticipant participant(const char* id, const char* name)
{
    ChatParticipant p;
    p.id = QString::fromLatin1(id);
    p.name = QString::fromLatin1(name);
    return p;
}

PendingJoinRequest knock(const char* id, const char* name)
{
    PendingJoinRequest request;
    request.id = QString::fromLatin1(id);
    request.userId = QStringLiteral("user-") + request.id;
    request.userName = QString::fromLatin1(name);
    return request;
}

QStringList rowNames(const CallPeoplePanel& panel)
{
    QStringList names;
    for (QWidget* row : panel.callRows())
        names << row->objectName();
    return names;
}

QStringList toastTitles(const LayerController& layers)
{
    QStringList titles;
    for (const LayerToast& toast : layers.toasts())
        titles << toast.title.value_or(QString());
    return titles;
}

// The panel inside a layer scope, as the call page holds it.
struct PanelHost
{
    test::FakeClock clock;
    LayerController layers;
    CallPeoplePanel* panel;
    LayerScope* scope;

    explicit PanelHost(CallPeoplePanelInputs inputs)
        : panel(new CallPeoplePanel(std::move(inputs), clock))
        , scope(new LayerScope(&layers, QMargins(), panel))
    {
        scope->resize(380, 640);
        scope->show();
        QTest::qWait(0); // lays the rows out
    }
    ~PanelHost() { delete scope; }
};

// A row's options stay open while the roster ticks with who speaks; the rows follow once closed.
TEST(CallPeoplePanel, APersonsOptionsStayOpenAsTheRosterTicks)
{
    CallPeoplePanelInputs inputs;
    inputs.roster = {person("ana", "Ana Lee", CallPresence::connected), person("me", "Mia Cole", CallPresence::connected, true)};
    PanelHost host(inputs);
    CallPeoplePanel& panel = *host.panel;
    CallPersonMenuButton* menu = panel.menuButtonOf(panel.callRows().at(0));
    ASSERT_NE(menu, nullptr);
    QTest::mouseClick(menu->button(), Qt::LeftButton, {}, menu->button()->rect().center());
    ASSERT_TRUE(menu->isOpen());
    const QPointer<CallPersonMenuButton> opened(menu);
    for (int tick = 0; tick < 3; ++tick) {
        inputs.roster[0].speaking = tick % 2 == 0;
        panel.setInputs(inputs);
    }
    ASSERT_TRUE(opened) << "the open menu was taken away";
    EXPECT_TRUE(opened->isOpen());
    // Closed, the next change builds the rows again.
    QTest::mouseClick(opened->button(), Qt::LeftButton, {}, opened->button()->rect().center());
    inputs.roster[0].name = QStringLiteral("Ana Lee-Berg");
    panel.setInputs(inputs);
    EXPECT_EQ(static_cast<PersonRow*>(panel.callRows().at(0))->shownName(), QStringLiteral("Ana Lee-Berg"));
}

TEST(CallPeoplePanel, PresentPeopleLeadAndATermHidesKnocksAndRingingButTheCaptionCountsEveryone)
{
    CallPeoplePanelInputs inputs;
    inputs.roster = {person("bo", "Bo Berg", CallPresence::connecting), person("ana", "Ana Lee", CallPresence::connected),
                     person("me", "Mia Cole", CallPresence::connected, true)};
    inputs.knocks = {knock("k1", "Kim")};
    inputs.ringing = {participant("dee", "Dee Ramos")};
    PanelHost host(inputs);
    CallPeoplePanel& panel = *host.panel;

    EXPECT_EQ(panel.captions(), (QStringList{QStringLiteral("Waiting to join - 1"), QStringLiteral("In call - 2")}));
    EXPECT_EQ(rowNames(panel), (QStringList{QStringLiteral("person:ana"), QStringLiteral("person:me"),
                                            QStringLiteral("person:bo"), QStringLiteral("ringing:dee")}));
    ASSERT_EQ(panel.knockRows().size(), 1);
    // The connecting person has no options; present people do, and this user is marked.
    EXPECT_NE(panel.menuButtonOf(panel.callRows().at(0)), nullptr);
    EXPECT_EQ(panel.menuButtonOf(panel.callRows().at(2)), nullptr);
    EXPECT_EQ(static_cast<PersonRow*>(panel.callRows().at(1))->shownName(), QStringLiteral("Mia Cole (You)"));
    EXPECT_FALSE(panel.searchResults()->isVisible());

    QTest::keyClicks(panel.searchField()->editor(), QStringLiteral(" AN"));
    EXPECT_EQ(panel.query(), QStringLiteral(" AN"));
    EXPECT_EQ(panel.captions(), QStringList{QStringLiteral("In call - 2")});
    EXPECT_TRUE(panel.knockRows().isEmpty());
    EXPECT_EQ(rowNames(panel), QStringList{QStringLiteral("person:ana")});
    EXPECT_TRUE(panel.searchResults()->isVisible());

    // Nobody matching: no call section at all.
    QTest::keyClicks(panel.searchField()->editor(), QStringLiteral("zz"));
    EXPECT_TRUE(panel.captions().isEmpty());

    // Clearing the term brings the knocks and the ringing back.
    panel.searchField()->clear();
    EXPECT_EQ(panel.knockRows().size(), 1);
    EXPECT_EQ(rowNames(panel).last(), QStringLiteral("ringing:dee"));
}

TEST(CallPeoplePanel, AKnockIsAnsweredOnceAndKeepsItsAnswerAcrossRosterChanges)
{
    Completer<void> admitting;
    int admits = 0;
    int denies = 0;
    CallPeoplePanelInputs inputs;
    inputs.roster = {person("ana", "Ana Lee", CallPresence::connected)};
    inputs.knocks = {knock("k1", "Kim")};
    inputs.onAdmit = [&](PendingJoinRequest request) -> QCoro::Task<void> {
        EXPECT_EQ(request.id, QStringLiteral("k1"));
        ++admits;
        co_await admitting.task();
    };
    inputs.onDeny = [&](PendingJoinRequest) -> QCoro::Task<void> {
        ++denies;
        co_return;
    };
    PanelHost host(inputs);
    JoinRequestRow* row = host.panel->knockRows().value(0);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->admitButton()->isVisible());
    QTest::mouseClick(row->admitButton(), Qt::LeftButton, {}, row->admitButton()->rect().center());
    QTest::mouseClick(row->admitButton(), Qt::LeftButton, {}, row->admitButton()->rect().center());
    QTest::mouseClick(row->denyButton(), Qt::LeftButton, {}, row->denyButton()->rect().center());
    EXPECT_EQ(admits, 1);
    EXPECT_EQ(denies, 0);

    // Someone joins meanwhile: the page hands new inputs, the row in flight stays.
    inputs.roster.append(person("bo", "Bo Berg", CallPresence::connected));
    host.panel->setInputs(inputs);
    ASSERT_EQ(host.panel->knockRows().value(0), row);
    EXPECT_EQ(row->answering(), JoinRequestRow::Answer::admit);
    admitting.complete();
    QTest::qWait(0);
    EXPECT_FALSE(row->answering());
}

TEST(CallPeoplePanel, AnInviteTellsItsOutcomeAndOnlySuccessClearsTheSearch)
{
    struct Case
    {
        const char* name;
        int outcome; // 0 sent, 1 listed as failed, 2 throws
        const char* toast;
        bool cleared;
    };
    const Case cases[] = {
        {"sent", 0, "Invite sent to ola@example.com", true},
        {"failed", 1, "Could not send invites. Please check your email setup and try again.", false},
        {"error", 2, "Could not send invites. Please check your email setup and try again.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList asked;
        CallPeoplePanelInputs inputs;
        inputs.actions.inviteEmails = [&asked, outcome = c.outcome](QStringList emails) -> QCoro::Task<CreateCallInvitesResult> {
            asked = emails;
            if (outcome == 2)
                throw std::runtime_error("offline");
            CreateCallInvitesResult result;
            if (outcome == 1)
                result.failed = emails;
            co_return result;
        };
        PanelHost host(inputs);
        QTest::keyClicks(host.panel->searchField()->editor(), QStringLiteral("ola@example.com"));
        auto done = test::followTask(host.panel->inviteEmail(QStringLiteral("ola@example.com")));
        QTest::qWait(0);
        ASSERT_TRUE(done->done);
        EXPECT_FALSE(done->error);
        EXPECT_EQ(asked, QStringList{QStringLiteral("ola@example.com")});
        EXPECT_EQ(toastTitles(host.layers), QStringList{QString::fromLatin1(c.toast)});
        EXPECT_EQ(host.layers.toasts().value(0).id, QStringLiteral("call-people-0"));
        EXPECT_EQ(host.panel->query().isEmpty(), c.cleared);
        EXPECT_EQ(host.panel->searchField()->text().isEmpty(), c.cleared);
    }
}

TEST(CallPeoplePanel, AnInviteAnsweredAfterThePanelClosedChangesNothing)
{
    Completer<CreateCallInvitesResult> answer;
    CallPeoplePanelInputs inputs;
    inputs.actions.inviteEmails = [&answer](QStringList) { return answer.task(); };
    PanelHost host(inputs);
    auto done = test::followTask(host.panel->inviteEmail(QStringLiteral("ola@example.com")));
    delete host.panel;
    answer.complete(CreateCallInvitesResult{});
    QTest::qWait(0);
    EXPECT_TRUE(done->done);
    EXPECT_TRUE(host.layers.toasts().isEmpty());
}

TEST(CallPeoplePanel, TheInviteLinkIsAskedOnceAtATimeAndAnyFailureFreesTheButton)
{
    Completer<CreateCallInvitesResult> answer;
    int asks = 0;
    QStringList copied;
    bool clipboardWorks = true;
    CallPeoplePanelInputs inputs;
    inputs.actions.inviteEmails = [&](QStringList emails) {
        EXPECT_TRUE(emails.isEmpty());
        ++asks;
        return answer.task();
    };
    inputs.actions.copyToClipboard = [&](const QString& text) {
        copied << text;
        return clipboardWorks;
    };
    PanelHost host(inputs);
    AppIconButton* button = host.panel->inviteLinkButton();
    ASSERT_EQ(host.panel->headerActions(), QList<QWidget*>{button}); // no meeting link given

    // No link in the reply.
    button->activate();
    EXPECT_TRUE(host.panel->creatingInviteLink());
    EXPECT_FALSE(button->isEnabled());
    auto second = test::followTask(host.panel->copyInviteLink());
    EXPECT_TRUE(second->done);
    EXPECT_EQ(asks, 1);
    answer.complete(CreateCallInvitesResult{{}, {CallInviteLink{QString()}}});
    QTest::qWait(0);
    EXPECT_FALSE(host.panel->creatingInviteLink());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(toastTitles(host.layers).last(), QStringLiteral("Could not create an invite link. Please try again."));
    EXPECT_TRUE(copied.isEmpty());

    // A link the clipboard refuses stays on show with a way to copy it again.
    const QString link = QStringLiteral("https://tolvik.test/j/abc");
    Completer<CreateCallInvitesResult> next;
    answer = next;
    clipboardWorks = false;
    button->activate();
    next.complete(CreateCallInvitesResult{{}, {CallInviteLink{link}}});
    QTest::qWait(0);
    const LayerToast shown = host.layers.toasts().last();
    EXPECT_EQ(shown.title, QStringLiteral("Invite link"));
    EXPECT_EQ(shown.description, link);
    EXPECT_EQ(shown.durationMs, CallPeoplePanel::kInviteLinkToastMs);
    ASSERT_TRUE(shown.action);
    EXPECT_EQ(shown.action->label, QStringLiteral("Copy"));
    clipboardWorks = true;
    shown.action->onPressed();
    EXPECT_EQ(copied, (QStringList{link, link}));
    EXPECT_EQ(toastTitles(host.layers).last(), QStringLiteral("Invite link copied"));
}

TEST(CallPeoplePanel, TheMeetingLinkCheckLastsTwoSecondsFromTheLastCopy)
{
    bool clipboardWorks = true;
    CallPeoplePanelInputs inputs;
    inputs.meetingLink = QStringLiteral("https://tolvik.test/m/standup");
    inputs.actions.copyToClipboard = [&](const QString&) { return clipboardWorks; };
    PanelHost host(inputs);
    ASSERT_EQ(host.panel->headerActions().size(), 2);
    host.panel->meetingLinkButton()->activate();
    EXPECT_TRUE(host.panel->meetingLinkCopied());
    host.clock.advanceMs(1500);
    host.panel->meetingLinkButton()->activate();
    host.clock.advanceMs(1000);
    EXPECT_TRUE(host.panel->meetingLinkCopied());
    host.clock.advanceMs(1000);
    EXPECT_FALSE(host.panel->meetingLinkCopied());
    EXPECT_EQ(toastTitles(host.layers), (QStringList{QStringLiteral("Link copied"), QStringLiteral("Link copied")}));

    clipboardWorks = false;
    host.panel->meetingLinkButton()->activate();
    EXPECT_FALSE(host.panel->meetingLinkCopied());
    EXPECT_EQ(toastTitles(host.layers).last(), QStringLiteral("Could not copy link"));
}

TEST(CallPeoplePanel, WithoutALayerScopeNothingIsToldAndNothingFails)
{
    test::FakeClock clock;
    CallPeoplePanelInputs inputs;
    inputs.meetingLink = QStringLiteral("https://tolvik.test/m/standup");
    inputs.actions.copyToClipboard = [](const QString&) { return true; };
    CallPeoplePanel panel(inputs, clock);
    panel.copyMeetingLink();
    EXPECT_TRUE(panel.meetingLinkCopied());
    clock.advanceMs(CallPeoplePanel::kCopiedMs);
    EXPECT_FALSE(panel.meetingLinkCopied());
}

} // namespace call_people_panel_test
} // namespace tolvik

#include "widgets/sharing/invite_by_email_row.h"
#include "widgets/common/keyed_list.h"
#include "screens/sharing/people_search_results.h"
#include "widgets/sharing/person_row.h"
#include "widgets/display/principal_tag.h"
#include "widgets/display/retry_line.h"
#include "widgets/sharing/search_status.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fakes/scripted_answers.h"
#include "utils/async/completer.h"
#include "widgets/assistant/assistant_avatar.h"
#include "widgets/people/person_avatar.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/controls/small_button.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>


namespace tolvik {
namespace {

TEST(PersonRow, TapsOnlyWithAnActionAndPicksTheAvatar)
{
    int taps = 0;
    PersonRowConfig plain;
    plain.name = QStringLiteral("Ana Lee");
    plain.id = QStringLiteral("u-ana");
    plain.detail = QString();
    PersonRow still(plain);
    still.resize(300, 44);
    EXPECT_EQ(still.cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(still.detailWidget(), nullptr); // an empty detail takes no line
    EXPECT_NE(qobject_cast<PersonAvatar*>(still.avatarWidget()), nullptr);
    QTest::mouseClick(&still, Qt::LeftButton);

    PersonRowConfig agent = plain;
    agent.agent = true;
    agent.agentSeatId = QStringLiteral("seat-1");
    agent.detail = QStringLiteral("Acme · bot@x.io");
    agent.nameSuffix = QStringLiteral(" (agent)");
    agent.onTap = [&] { ++taps; };
    PersonRow tappable(agent);
    tappable.resize(300, 44);
    EXPECT_EQ(tappable.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(tappable.shownName(), QStringLiteral("Ana Lee (agent)"));
    ASSERT_NE(tappable.detailWidget(), nullptr);
    // An agent gets the assistant avatar even when an id is known.
    auto* avatar = dynamic_cast<AssistantAvatar*>(tappable.avatarWidget());
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->seatId(), QStringLiteral("seat-1"));
    QTest::mouseClick(&tappable, Qt::LeftButton, {}, QPoint(250, 20));
    EXPECT_EQ(taps, 1);
}

TEST(InviteByEmailRow, BusyRowTakesNoTaps)
{
    int taps = 0;
    InviteByEmailRow row(QStringLiteral("x@y.io"));
    QObject::connect(&row, &AppInteraction::tapped, [&] { ++taps; });
    EXPECT_EQ(row.accessibleName(), QStringLiteral("Invite x@y.io"));
    row.activate();
    EXPECT_EQ(taps, 1);
    row.setBusy(true);
    EXPECT_FALSE(row.isInteractive());
    row.activate();
    EXPECT_EQ(taps, 1);
}

TEST(SearchStatus, SpinnerRetryLineOrNothing)
{
    int retries = 0;
    SearchStatus loading(true, true, [&] { ++retries; });
    EXPECT_TRUE(loading.showsSpinner());
    EXPECT_EQ(loading.retryLine(), nullptr);

    SearchStatus failed(false, true, [&] { ++retries; });
    auto* line = dynamic_cast<RetryLine*>(failed.retryLine());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->message(), QStringLiteral("Couldn't search people."));
    line->retryButton()->activate();
    EXPECT_EQ(retries, 1);

    SearchStatus idle(false, false, [] {});
    EXPECT_FALSE(idle.showsSpinner());
    EXPECT_EQ(idle.retryLine(), nullptr);
    EXPECT_EQ(idle.sizeHint().height(), 0);

    PrincipalTag emphasised(QStringLiteral("External"), true);
    PrincipalTag plain(QStringLiteral("Member"));
    EXPECT_NE(emphasised.pill()->fill(), plain.pill()->fill());
    EXPECT_EQ(plain.pill()->label(), QStringLiteral("Member"));
}

ChatParticipant rowsParticipant(const char* id)
{
    ChatParticipant participant;
    participant.id = QString::fromLatin1(id);
    participant.name = participant.id;
    return participant;
}

class PeopleSearchResultsTest : public ::testing::Test
{
protected:
    PeopleSearchResultsConfig config(const QString& query, QLineEdit* field = nullptr)
    {
        PeopleSearchResultsConfig c;
        c.query = query;
        c.searchFunction = search;
        c.sectionLabel = QStringLiteral("Not in call");
        c.inviteCallback = [this](QString address) -> QCoro::Task<void> {
            invited.append(address);
            Completer<void> running = invitation;
            co_await running.task();
        };
        c.searchField = field;
        return c;
    }
    void answer(QList<ChatParticipant> people) { found.answer(std::move(people)); }
    static InviteByEmailRow* inviteRow(const QWidget& list)
    {
        for (auto* row : list.findChildren<InviteByEmailRow*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!row->isHidden())
                return row;
        }
        return nullptr;
    }
    // Person rows sit in the virtual list, not directly in the results.
    static QWidget* visibleChild(const QWidget& list, const QString& name)
    {
        for (auto* child : list.findChildren<QWidget*>(name)) {
            if (child->isVisibleTo(&list))
                return child;
        }
        return nullptr;
    }

    test::FakeClock clock;
    test::ScriptedAnswers<QList<ChatParticipant>> found;
    QStringList invited;
    Completer<void> invitation;
    std::shared_ptr<const ParticipantSearchFunction> search = std::make_shared<const ParticipantSearchFunction>(
        [this](QString query) { return found.next(std::move(query)); });
};

TEST_F(PeopleSearchResultsTest, TypedAddressIsInvitedOnceWithEnter)
{
    AppSearchField search;
    search.setValue(QStringLiteral("x@y.io"));
    QLineEdit& field = *search.editor();
    PeopleSearchResults list(config(QStringLiteral(" x@y.io "), &field));
    EXPECT_EQ(inviteRow(list), nullptr); // not while the search runs
    clock.advanceMs(300);
    answer({});
    InviteByEmailRow* row = inviteRow(list);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->email(), QStringLiteral("x@y.io"));

    QTest::keyClick(&field, Qt::Key_A); // other keys pass through to the field
    EXPECT_EQ(field.text(), QStringLiteral("x@y.ioa"));
    QTest::keyClick(&field, Qt::Key_Return);
    EXPECT_EQ(invited, QStringList{QStringLiteral("x@y.io")});
    EXPECT_TRUE(list.isInviting());
    ASSERT_NE(inviteRow(list), nullptr);
    EXPECT_TRUE(inviteRow(list)->isBusy());
    QTest::keyClick(&field, Qt::Key_Enter);
    inviteRow(list)->activate();
    EXPECT_EQ(invited.size(), 1);

    invitation.complete();
    EXPECT_FALSE(list.isInviting());
    EXPECT_FALSE(inviteRow(list)->isBusy());
}

TEST_F(PeopleSearchResultsTest, ExcludedPeopleLeaveNothingToShow)
{
    PeopleSearchResults list(config(QStringLiteral("bo")));
    clock.advanceMs(300);
    answer({rowsParticipant("in-call")});
    PeopleSearchResultsConfig excluded = config(QStringLiteral("bo"));
    excluded.excludedIds = {QStringLiteral("in-call")};
    list.setConfig(excluded);
    EXPECT_EQ(visibleChild(list, QStringLiteral("peopleSearchSectionLabel")), nullptr);
    EXPECT_EQ(visibleChild(list, QStringLiteral("person-in-call")), nullptr);
    EXPECT_EQ(inviteRow(list), nullptr);

    // With someone to show: the label and one row per person.
    list.setConfig(config(QStringLiteral("bo")));
    EXPECT_NE(visibleChild(list, QStringLiteral("peopleSearchSectionLabel")), nullptr);
    EXPECT_NE(visibleChild(list, QStringLiteral("person-in-call")), nullptr);

    PeopleSearchResultsConfig none = config(QStringLiteral("bo"));
    none.searchFunction.reset();
    PeopleSearchResults empty(none);
    clock.advanceMs(1000);
    EXPECT_EQ(visibleChild(empty, QStringLiteral("peopleSearchSectionLabel")), nullptr);
    EXPECT_FALSE(empty.controller().state().loading);
    EXPECT_EQ(found.pendingCount(), 0u);
}

TEST_F(PeopleSearchResultsTest, AThousandPeopleBuildAScreenfulAndANewAnswerRebuildsOnlyWhoChanged)
{
    QWidget window;
    window.resize(400, 700);
    auto* list = new PeopleSearchResults(config(QStringLiteral("bo")), &window);
    list->setGeometry(0, 0, 400, 700);
    window.show();
    clock.advanceMs(300);
    QList<ChatParticipant> people;
    for (int i = 0; i < 1000; ++i)
        people << rowsParticipant(qPrintable(QStringLiteral("p%1").arg(i)));
    answer(people);
    test::drainEvents();
    KeyedList* rows = list->list();
    EXPECT_EQ(rows->count(), 1000);
    EXPECT_LE(rows->height(), 600) << "the people scroll inside a list of bounded height";
    EXPECT_LE(rows->liveRowCount(), (rows->viewport()->height() + 2 * rows->overscan()) / 30 + 2);
    EXPECT_LT(rows->createdRowCount(), 40);
    EXPECT_NE(visibleChild(*list, QStringLiteral("person-p0")), nullptr);
    EXPECT_EQ(visibleChild(*list, QStringLiteral("person-p999")), nullptr);

    // The search answers again with one person renamed: only that row is built again.
    const int binds = list->bindCount();
    people[1].name = QStringLiteral("Renamed");
    list->controller().retry();
    clock.advanceMs(300);
    answer(people);
    test::drainEvents();
    EXPECT_EQ(list->bindCount(), binds + 1);

    rows->scrollToKey(QStringLiteral("p900"));
    test::drainEvents();
    EXPECT_NE(visibleChild(*list, QStringLiteral("person-p900")), nullptr);
    EXPECT_LT(rows->createdRowCount(), 60);
}

TEST_F(PeopleSearchResultsTest, EnterHandlingMovesWithTheFieldAndSparesOthers)
{
    QLineEdit first;
    QLineEdit second;
    PeopleSearchResults list(config(QStringLiteral("x@y.io"), &first));
    clock.advanceMs(300);
    answer({});
    // Another list takes the first field over.
    PeopleSearchResults other(config(QStringLiteral("o@y.io"), &first));
    clock.advanceMs(300);
    answer({});

    list.setConfig(config(QStringLiteral("x@y.io"), &second));
    QTest::keyClick(&first, Qt::Key_Return); // still the other list's
    EXPECT_EQ(invited, QStringList{QStringLiteral("o@y.io")});
    invitation.complete();
    invitation = Completer<void>();
    QTest::keyClick(&second, Qt::Key_Return);
    EXPECT_EQ(invited.last(), QStringLiteral("x@y.io"));
    invitation.complete();
}

} // namespace
} // namespace tolvik

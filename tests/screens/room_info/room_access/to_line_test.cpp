#include "screens/room_info/room_access/to_line.h"

#include "models/chat/composer/draft_room.h"
#include "providers/teams/workspace_people_search.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "services/search/people_search_cache.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/fakes/scripted_answers.h"
#include "utils/prefs/preferences.h"
#include "widgets/display/clamped_text.h"
#include "widgets/sharing/person_row.h"
#include "widgets/display/principal_tag.h"
#include "widgets/display/retry_line.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/controls/small_button.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace tolvik {
namespace {

User toLineUser(const QString& id, const QString& name, std::optional<QString> standing = std::nullopt,
                std::optional<QString> kind = std::nullopt)
{
    User user;
    user.id = id;
    user.displayName = name;
    user.email = id + QStringLiteral("@x.io");
    user.standing = std::move(standing);
    user.actorKind = std::move(kind);
    return user;
}

QStringList toLineOfferIds(const QList<ToOffer>& offers)
{
    QStringList ids;
    for (const ToOffer& offer : offers)
        ids.append((offer.here ? QStringLiteral("here:") : QString()) + offer.recipient.id);
    return ids;
}

} // namespace

// A line over a scripted conversation roster, signed in as "me" in the workspace "Acme".
class ToLineTest : public ::testing::Test
{
protected:
    ToLineTest()
        : prefs(dir.filePath(QStringLiteral("prefs.json"))),
          scope(root, {ownUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("me"))),
                       conversationRosterSearchProvider.overrideWithValue(RosterSearch{searchFunction()}),
                       peopleSearchScopeProvider.inScope(),
                       workspaceNameProvider.overrideWith([](StateContainer& c, const std::optional<QString>& team) {
                           return OptionalTextNotifier::create(c, [team](Watch&) {
                               return team ? std::optional<QString>(QStringLiteral("Acme")) : std::nullopt;
                           });
                       })})
    {
        PeopleSearchCache::setStoreForTesting(&prefs);
        PeopleSearchCache::clearMemoryForTesting();
    }
    ~ToLineTest() override
    {
        line.reset();
        PeopleSearchCache::clearMemoryForTesting();
        PeopleSearchCache::setStoreForTesting(nullptr);
    }

    std::shared_ptr<const RosterSearchFunction> searchFunction()
    {
        return std::make_shared<const RosterSearchFunction>(
            [this](QString query, std::optional<QString>) { return roster.next(std::move(query)); });
    }

    // The owner: keeps the recipients and hands them back to the line.
    ToLine& makeLine(QList<User> recipients = {}, std::optional<QString> ownAgent = std::nullopt)
    {
        chosen = std::move(recipients);
        ToLineConfig config;
        config.teamId = QStringLiteral("t1");
        config.recipients = chosen;
        config.ownAgentId = std::move(ownAgent);
        config.onAdd = [this](const User& user) {
            added.append(user.id);
            chosen.append(user);
            line->setRecipients(chosen);
        };
        config.onRemove = [this](const QString& id) {
            removed.append(id);
            chosen.removeIf([&id](const User& user) { return user.id == id; });
            line->setRecipients(chosen);
        };
        line = std::make_unique<ToLine>(scope, std::move(config));
        line->resize(480, 400);
        line->show();
        return *line;
    }

    // Types `text` and lets the debounce run out; the search is then waiting for its answer.
    void type(const QString& text)
    {
        line->field()->setText(text);
        clock.advanceMs(300);
    }

    PersonRow* offerRow(const QString& id) const
    {
        for (PersonRow* row : line->findChildren<PersonRow*>(QStringLiteral("to-offer-") + id)) {
            if (!row->isHidden())
                return row;
        }
        return nullptr;
    }

    // Chips of an earlier list may wait for their deferred deletion, hidden.
    bool chipShown(const QString& id) const
    {
        for (TagPill* chip : line->findChildren<TagPill*>(QStringLiteral("to-chip-") + id)) {
            if (chip->isVisibleTo(line.get()))
                return true;
        }
        return false;
    }

    static QString detailOf(PersonRow* row)
    {
        auto* detail = row ? dynamic_cast<ClampedText*>(row->detailWidget()) : nullptr;
        return detail ? detail->text() : QString();
    }

    // The label of the row's tag and whether it is tinted as external.
    static QString tagOf(PersonRow* row)
    {
        if (!row)
            return QString();
        for (QWidget* child : row->findChildren<QWidget*>()) {
            if (auto* tag = dynamic_cast<PrincipalTag*>(child))
                return tag->pill()->label() + (tag->isEmphasised() ? QStringLiteral(" (external)") : QString());
        }
        return QString();
    }

    test::FakeClock clock;
    QTemporaryDir dir;
    Preferences prefs;
    test::ScriptedAnswers<QList<User>> roster;
    StateContainer root;
    StateContainer scope;
    std::unique_ptr<ToLine> line;
    QList<User> chosen;
    QStringList added;
    QStringList removed;
};

TEST_F(ToLineTest, OneCharacterListsNothingAndTypedAddressesBecomeGuestsOnlyOnceSettled)
{
    ToLine& to = makeLine();
    EXPECT_EQ(to.field()->placeholderText(), QStringLiteral("Name or email"));
    type(QStringLiteral("a"));
    clock.advanceMs(1000);
    EXPECT_TRUE(roster.queries.isEmpty());
    EXPECT_TRUE(to.offers().isEmpty());
    EXPECT_EQ(to.showing(), QString()) << "neither the note for no matches nor a retry line";

    // Capitals and a trailing blank: offered in lower case, trimmed, but not while the search runs.
    type(QStringLiteral("Ana@X.IO "));
    ASSERT_EQ(roster.queries.size(), 1);
    EXPECT_TRUE(to.searchLoading());
    EXPECT_TRUE(to.offers().isEmpty());
    to.submit();
    EXPECT_TRUE(added.isEmpty()) << "Enter while loading has nothing to pick";
    roster.answer({});
    test::drainEvents();
    EXPECT_EQ(toLineOfferIds(to.offers()), QStringList{QStringLiteral("address:ana@x.io")});
    PersonRow* guest = offerRow(QStringLiteral("address:ana@x.io"));
    ASSERT_NE(guest, nullptr);
    EXPECT_EQ(detailOf(guest), QStringLiteral("No Brisko account · gets your messages as email"));
    EXPECT_EQ(tagOf(guest), QStringLiteral("Email guest (external)"));

    QTest::keyClick(to.field(), Qt::Key_Return);
    EXPECT_EQ(added, QStringList{QStringLiteral("address:ana@x.io")});
    EXPECT_TRUE(to.field()->text().isEmpty());
    EXPECT_EQ(to.field()->placeholderText(), QStringLiteral("Add another"));
    EXPECT_TRUE(chipShown(QStringLiteral("address:ana@x.io")));

    // The chosen address is not offered again; an address a roster user has offers that user.
    type(QStringLiteral("ana@x.io"));
    roster.answer({});
    test::drainEvents();
    EXPECT_TRUE(to.offers().isEmpty());
    EXPECT_EQ(to.showing(), QStringLiteral("none"));
    EXPECT_FALSE(to.findChild<QWidget*>(QStringLiteral("to-line-none"))->isHidden());

    type(QStringLiteral("bo@x.io"));
    User bo = toLineUser(QStringLiteral("bo"), QStringLiteral("Bo"), QStringLiteral("member"));
    bo.email = QStringLiteral(" Bo@X.io");
    roster.answer({bo, toLineUser(QStringLiteral("me"), QStringLiteral("Me"), QStringLiteral("member"))});
    test::drainEvents();
    EXPECT_EQ(toLineOfferIds(to.offers()), QStringList{QStringLiteral("bo")}) << "the signed-in user is never offered";
}

TEST_F(ToLineTest, RuleAgentsArePickableUntilSomeoneRealIsChosen)
{
    User rule = toLineUser(QStringLiteral("rule"), QStringLiteral("Helper"), std::nullopt, QStringLiteral("agent"));
    User mine = toLineUser(QStringLiteral("mine"), QStringLiteral("My Wendo"), std::nullopt, QStringLiteral("agent"));
    User seat = toLineUser(QStringLiteral("seat"), QStringLiteral("Analyst"), std::nullopt, QStringLiteral("agent"));
    seat.isPurposeBuilt = true;
    {
        ToLine& to = makeLine({}, QStringLiteral("mine"));
        type(QStringLiteral("he"));
        roster.answer({rule});
        test::drainEvents();
        EXPECT_EQ(toLineOfferIds(to.offers()), QStringList{QStringLiteral("rule")});
        EXPECT_EQ(tagOf(offerRow(QStringLiteral("rule"))), QStringLiteral("Agent"));
        EXPECT_TRUE(offerRow(QStringLiteral("rule"))->isTappable());
    }
    // A purpose-built seat is a real recipient; rule agents are then here anyway.
    ToLine& to = makeLine({seat}, QStringLiteral("mine"));
    type(QStringLiteral("he"));
    roster.answer({rule, mine});
    test::drainEvents();
    EXPECT_EQ(toLineOfferIds(to.offers()), (QStringList{QStringLiteral("here:rule"), QStringLiteral("here:mine")}));
    PersonRow* ruleRow = offerRow(QStringLiteral("rule"));
    ASSERT_NE(ruleRow, nullptr);
    EXPECT_FALSE(ruleRow->isTappable());
    EXPECT_EQ(detailOf(ruleRow), QStringLiteral("In every room of this workspace"));
    EXPECT_EQ(tagOf(ruleRow), QStringLiteral("Already here"));
    EXPECT_EQ(detailOf(offerRow(QStringLiteral("mine"))), QStringLiteral("Goes wherever you go"));
    // Enter with only offers that are here does nothing.
    QTest::keyClick(to.field(), Qt::Key_Return);
    EXPECT_TRUE(added.isEmpty());
    EXPECT_EQ(to.field()->text(), QStringLiteral("he"));
}

TEST_F(ToLineTest, OfferRowsNameTheStandingInTheWorkspace)
{
    User contact = addressRecipient(QStringLiteral("cy@x.io"));
    contact.standing = QStringLiteral("contact");
    struct Case
    {
        User user;
        QString detail;
        QString tag;
    };
    const QList<Case> cases{
        {toLineUser(QStringLiteral("m"), QStringLiteral("Mia"), QStringLiteral("member")),
         QStringLiteral("Acme · with their Wendo"), QStringLiteral("Member")},
        {toLineUser(QStringLiteral("g"), QStringLiteral("Gus"), QStringLiteral("guest")), QStringLiteral("Acme"),
         QStringLiteral("Guest (external)")},
        {toLineUser(QStringLiteral("o"), QStringLiteral("Oli"), QStringLiteral("outside")),
         QStringLiteral("Not in Acme · o@x.io"), QString()},
        {contact, QStringLiteral("cy@x.io · you have emailed before"), QStringLiteral("Email (external)")},
    };
    ToLine& to = makeLine();
    type(QStringLiteral("xx"));
    QList<User> users;
    for (const Case& c : cases)
        users.append(c.user);
    roster.answer(users);
    test::drainEvents();
    for (const Case& c : cases) {
        PersonRow* row = offerRow(c.user.id);
        ASSERT_NE(row, nullptr) << c.user.id.toStdString();
        EXPECT_EQ(detailOf(row), c.detail) << c.user.id.toStdString();
        EXPECT_EQ(tagOf(row), c.tag) << c.user.id.toStdString();
    }
    // A tap picks the person and clears the field.
    QTest::mouseClick(offerRow(QStringLiteral("g")), Qt::LeftButton);
    EXPECT_EQ(added, QStringList{QStringLiteral("g")});
    EXPECT_TRUE(to.field()->text().isEmpty());
}

TEST_F(ToLineTest, BackspaceEditsTextOrTakesBackTheLastChip)
{
    ToLine& to = makeLine({toLineUser(QStringLiteral("a"), QStringLiteral("Ana"), QStringLiteral("member")),
                           toLineUser(QStringLiteral("b"), QStringLiteral("Bo"), QStringLiteral("member"))});
    to.field()->setText(QStringLiteral("x"));
    QTest::keyClick(to.field(), Qt::Key_Backspace);
    EXPECT_TRUE(to.field()->text().isEmpty());
    EXPECT_TRUE(removed.isEmpty());
    QTest::keyClick(to.field(), Qt::Key_Backspace);
    EXPECT_EQ(removed, QStringList{QStringLiteral("b")});
    EXPECT_FALSE(chipShown(QStringLiteral("b")));
    EXPECT_TRUE(chipShown(QStringLiteral("a")));
    QTest::keyClick(to.field(), Qt::Key_Backspace);
    EXPECT_EQ(removed, (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    QTest::keyClick(to.field(), Qt::Key_Backspace);
    EXPECT_EQ(removed.size(), 2) << "with no chips Backspace does nothing";
    EXPECT_EQ(to.field()->placeholderText(), QStringLiteral("Name or email"));
}

TEST_F(ToLineTest, ToSitsOnTheMiddleOfTheFirstLineOfRecipients)
{
    for (const QList<User>& recipients :
         {QList<User>{}, QList<User>{toLineUser(QStringLiteral("a"), QStringLiteral("Ana"), QStringLiteral("member"))}}) {
        ToLine& to = makeLine(recipients);
        QCoreApplication::processEvents();
        auto* label = to.findChild<QLabel*>(QStringLiteral("to-line-label"));
        ASSERT_NE(label, nullptr);
        const QRect text = label->fontMetrics().boundingRect(label->text());
        const int textMiddle = label->mapTo(&to, QPoint(0, label->height() / 2)).y();
        const int fieldMiddle = to.field()->mapTo(&to, QPoint(0, to.field()->height() / 2)).y();
        EXPECT_LE(std::abs(textMiddle - fieldMiddle), 2) << recipients.size();
        EXPECT_TRUE(label->alignment() & Qt::AlignVCenter);
        EXPECT_GE(label->height(), text.height());
    }
}

TEST_F(ToLineTest, AFailedSearchKeepsItsResultsAndOffersARetry)
{
    ToLine& to = makeLine();
    type(QStringLiteral("an"));
    roster.answer({toLineUser(QStringLiteral("ana"), QStringLiteral("Ana"), QStringLiteral("member"))});
    test::drainEvents();
    type(QStringLiteral("ana"));
    roster.fail();
    test::drainEvents();
    EXPECT_EQ(to.showing(), QStringLiteral("retry"));
    auto* retry = to.findChild<RetryLine*>(QStringLiteral("to-line-retry"));
    ASSERT_NE(retry, nullptr);
    EXPECT_FALSE(retry->isHidden());
    EXPECT_EQ(retry->message(), QStringLiteral("Couldn't search people."));
    const qsizetype asked = roster.queries.size();
    Q_EMIT retry->retryButton()->tapped();
    clock.advanceMs(300);
    ASSERT_GT(roster.queries.size(), asked);
    roster.answer({});
    test::drainEvents();
    EXPECT_EQ(to.showing(), QStringLiteral("none"));
    EXPECT_TRUE(retry->isHidden());
}

} // namespace tolvik

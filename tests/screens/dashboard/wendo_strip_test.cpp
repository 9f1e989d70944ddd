#include "providers/dashboard/attention_notifier.h"
#include "providers/teams/workspace_people_search.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/dashboard/attention_card.h"
#include "screens/dashboard/wendo_strip.h"
#include "screens/dashboard/wendo_strip_sheets.h"
#include "support/fixtures/ask_wendo_fixture.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"
#include "support/ui/stray_windows.h"
#include "utils/async/completer.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"
#include "widgets/access/access_candidate_tile.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QTimeZone>
#include <QVBoxLayout>

namespace tolvik {

namespace {

struct StripSent
{
    QString itemId;
    AnswerId answer;
    std::optional<QString> actorId;
    std::optional<QString> teamId;
    std::optional<QString> text;
    std::optional<Instant> until;
};

AttentionItem stripItem(const Json& answers, const Json& picks, const char* askThread = nullptr)
{
    Json row{{"id", "card-1"}, {"source", "approval"}, {"kind", "decide"}, {"answers", answers}, {"picks", picks}, {"summary", {{"needs", "Approve the launch copy"}}}};
    if (askThread)
        row["ask_thread_id"] = askThread;
    return *AttentionItem::tryParse(row);
}

User stripPerson(const char* id, const char* name, bool agent = false)
{
    User user;
    user.id = QString::fromLatin1(id);
    user.displayName = QString::fromLatin1(name);
    if (agent)
        user.actorKind = QStringLiteral("agent");
    return user;
}


// Ada in workspace ws1 on Saturday 19 December 2026, 16:00 in Berlin.
class WendoStripTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setLocalTimeZoneForTesting(QTimeZone("Europe/Berlin"));
        AttentionCalls calls;
        calls.answer = [this](QString itemId, AnswerId answer, std::optional<QString> actorId, std::optional<QString> teamId,
                              std::optional<QString> text, std::optional<Instant> until) -> QCoro::Task<AnswerResult> {
            sent.append({itemId, answer, actorId, teamId, text, until});
            gates.append(Completer<AnswerResult>());
            const Completer<AnswerResult> gate = gates.last();
            co_return co_await gate.task();
        };
        calls.undoAnswer = [this](QString answerId) -> QCoro::Task<void> {
            undone.append(answerId);
            co_return;
        };
        calls.restore = [](QString) -> QCoro::Task<void> { co_return; };
        const RosterSearchFunction roster = [this](QString query, std::optional<QString> teamId) -> QCoro::Task<QList<User>> {
            searched.append(query + QLatin1Char('@') + teamId.value_or(QString()));
            co_return people;
        };
        state = std::make_unique<StateContainer>(
            window, std::vector<ProviderOverride>{
                        attentionCallsProvider.overrideWithValue(calls),
                        attentionProvider.inScope(),
                        activeWorkspaceTeamIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("ws1"))),
                        ownUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("ada"))),
                        peopleSearchScopeProvider.inScope(),
                        workspaceRosterSearchProvider.overrideWithValue(
                            RosterSearch{std::make_shared<const RosterSearchFunction>(roster)}),
                    });
    }
    void TearDown() override
    {
        strip.reset();
        state.reset();
        setLocalTimeZoneForTesting(QTimeZone());
    }

    WendoStrip& stripFor(AttentionItem item, bool done = false)
    {
        state->read(attentionProvider).setItems({item});
        strip = std::make_unique<WendoStrip>(*state, std::move(item), done);
        return *strip;
    }
    AppButton* control(const char* key) { return strip->findChild<AppButton*>(QString::fromLatin1(key)); }
    AttentionNotifier& attention() { return state->read(attentionProvider); }

    test::FakeClock clock{*parseIsoStrict(QStringLiteral("2026-12-19T15:00:00Z"))};
    StateContainer window;
    std::unique_ptr<StateContainer> state;
    std::unique_ptr<WendoStrip> strip;
    QList<StripSent> sent;
    QList<Completer<AnswerResult>> gates;
    QStringList undone;
    QStringList searched;
    QList<User> people;
};

TEST_F(WendoStripTest, TheControlsFollowTheOfferedAnswersPicksAndDoneState)
{
    struct Case
    {
        const char* what;
        Json answers;
        Json picks;
        bool done;
        const char* askThread;
        QStringList keys;
    };
    const Case cases[] = {
        {"nothing offered: only the assistant", Json::array(), Json::array(), false, nullptr,
         {QStringLiteral("wendo-strip-ask")}},
        {"done without a thread: nothing", Json::array({"done"}), Json::array({"done"}), true, nullptr, {}},
        {"done with a thread: only the assistant", Json::array({"done"}), Json::array({"done"}), true, "thread-1",
         {QStringLiteral("wendo-strip-ask")}},
        {"picks in order, then More", Json::array({"not_mine", "later", "redirect", "wrong", "ask"}),
         Json::array({"redirect", "later", "handle"}), false, nullptr,
         {QStringLiteral("wendo-strip-ask"), QStringLiteral("wendo-strip-answer-redirect"), QStringLiteral("wendo-strip-later"),
          QStringLiteral("wendo-strip-more")}},
        {"everything picked: no More", Json::array({"later", "ask"}), Json::array({"later"}), false, nullptr,
         {QStringLiteral("wendo-strip-ask"), QStringLiteral("wendo-strip-later")}},
    };
    // The card builds the strip before it places it: no window of its own meanwhile.
    QWidget host;
    host.setAttribute(Qt::WA_DontShowOnScreen);
    auto* column = new QVBoxLayout(&host);
    host.show();
    test::StrayWindows strays{&host};
    for (const Case& c : cases) {
        WendoStrip& shown = stripFor(stripItem(c.answers, c.picks, c.askThread), c.done);
        EXPECT_EQ(shown.controlKeys(), c.keys) << c.what;
        EXPECT_TRUE(strays.taken().isEmpty()) << c.what << ": " << strays.taken().join(u',').toStdString();
        column->addWidget(&shown);
        test::drainEvents();
        EXPECT_EQ(shown.isVisible(), !c.keys.isEmpty()) << c.what;
        column->removeWidget(&shown);
        shown.setParent(nullptr);
    }
    WendoStrip& picked = stripFor(stripItem(Json::array({"redirect"}), Json::array({"redirect"})));
    EXPECT_EQ(control("wendo-strip-answer-redirect")->toolTip(),
              QStringLiteral("Hands it to the person you pick, and takes it off your list."));
    EXPECT_EQ(picked.controlKeys().size(), 2);
}

TEST_F(WendoStripTest, TheMoreMenuSplitsLaterIntoItsTwoChoices)
{
    const QList<WendoStripOption> options =
        wendoStripMoreOptions(stripItem(Json::array({"not_mine", "later", "ask", "wrong"}), Json::array({"not_mine"})));
    EXPECT_EQ(options, (QList<WendoStripOption>{{QStringLiteral("Later: tomorrow"), AnswerId::later, 0},
                                                {QStringLiteral("Later: next week"), AnswerId::later, 1},
                                                {QStringLiteral("That's wrong"), AnswerId::wrong, std::nullopt}}));
}

TEST_F(WendoStripTest, WhileLaterIsSentEveryControlIsDisabledAndOnlyLaterShowsLoading)
{
    stripFor(stripItem(Json::array({"later", "done", "not_mine"}), Json::array({"done", "later"})));
    strip->later(1);
    ASSERT_TRUE(test::pumpUntil([&] { return sent.size() == 1; }));
    EXPECT_TRUE(strip->isBusy());
    for (const char* key : {"wendo-strip-ask", "wendo-strip-answer-done", "wendo-strip-later", "wendo-strip-more"}) {
        ASSERT_NE(control(key), nullptr) << key;
        EXPECT_FALSE(control(key)->interactionEnabled()) << key;
        EXPECT_EQ(control(key)->isLoading(), std::string_view(key) == "wendo-strip-later") << key;
    }
    // Next Monday 09:00 in Berlin, for the workspace.
    EXPECT_EQ(sent[0].answer, AnswerId::later);
    EXPECT_EQ(sent[0].until, parseIsoStrict(QStringLiteral("2026-12-21T08:00:00Z")));
    EXPECT_EQ(sent[0].teamId, QStringLiteral("ws1"));
    strip->choose(AnswerId::done);
    QCoreApplication::processEvents();
    EXPECT_EQ(sent.size(), 1);

    gates[0].complete(AnswerResult{});
    ASSERT_TRUE(test::pumpUntil([&] { return !strip->isBusy(); }));
    EXPECT_TRUE(control("wendo-strip-later")->interactionEnabled());
    EXPECT_FALSE(control("wendo-strip-later")->isLoading());

    strip->later(0);
    ASSERT_TRUE(test::pumpUntil([&] { return sent.size() == 2; }));
    EXPECT_EQ(sent[1].until, parseIsoStrict(QStringLiteral("2026-12-20T08:00:00Z")));
    gates[1].complete(AnswerResult{});
}

TEST_F(WendoStripTest, AnAnswerThatKeepsTheCardShowsItsEffectWithUndo)
{
    stripFor(stripItem(Json::array({"done", "task"}), Json::array({"done", "task"})));
    Q_EMIT control("wendo-strip-answer-task")->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return sent.size() == 1; }));
    EXPECT_EQ(sent[0].answer, AnswerId::task);
    gates[0].complete(AnswerResult{QStringLiteral("ans-3"), AnswerEnds::no, QStringLiteral("Made a task for you"), std::nullopt, true});
    ASSERT_TRUE(test::pumpUntil([&] { return control("wendo-strip-undo") != nullptr; }));
    EXPECT_EQ(strip->findChild<QLabel*>(QStringLiteral("wendo-strip-effect"))->text(), QStringLiteral("Made a task for you"));
    Q_EMIT control("wendo-strip-undo")->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return strip->findChild<QWidget*>(QStringLiteral("wendo-strip-outcome")) == nullptr; }));
    EXPECT_EQ(undone, QStringList{QStringLiteral("ans-3")});
}

TEST_F(WendoStripTest, TheCorrectionSheetSendsOnlyATrimmedNonBlankText)
{
    CorrectionSheet sheet;
    std::optional<std::optional<QString>> finished;
    QObject::connect(&sheet, &CorrectionSheet::finished, [&](const std::optional<QString>& text) { finished = text; });
    EXPECT_FALSE(sheet.sendButton()->interactionEnabled());
    sheet.field()->setText(QStringLiteral("    "));
    EXPECT_FALSE(sheet.sendButton()->interactionEnabled());
    sheet.sendButton()->activate();
    EXPECT_FALSE(finished);
    sheet.field()->setText(QStringLiteral("  It was Bo, not Ana  "));
    EXPECT_TRUE(sheet.sendButton()->interactionEnabled());
    sheet.sendButton()->activate();
    ASSERT_TRUE(finished);
    EXPECT_EQ(*finished, QStringLiteral("It was Bo, not Ana"));
    sheet.cancelButton()->activate();
    EXPECT_EQ(*finished, std::nullopt);
}

TEST_F(WendoStripTest, ThePersonSheetListsAgentsButNeverTheUserAndAnEmptyNoteIsNoText)
{
    people = {stripPerson("ada", "Ada"), stripPerson("bo", "Bo"), stripPerson("scout", "Scout", true)};
    PersonAnswerSheet sheet(*state, AnswerId::waitingOn);
    ASSERT_NE(sheet.noteField(), nullptr);
    EXPECT_NE(sheet.findChild<QWidget*>(QStringLiteral("person-answer-hint")), nullptr);
    EXPECT_EQ(sheet.actionLabel(), QStringLiteral("Waiting on"));
    sheet.searchField()->setText(QStringLiteral("bo"));
    clock.advanceMs(PeopleSearchControllerBase::kDebounceMs);
    ASSERT_TRUE(test::pumpUntil([&] { return !sheet.listedIds().isEmpty(); }));
    EXPECT_EQ(searched, QStringList{QStringLiteral("bo@ws1")});
    EXPECT_EQ(sheet.listedIds(), (QStringList{QStringLiteral("bo"), QStringLiteral("scout")}));
    auto* agentRow = sheet.findChild<AccessCandidateTile*>(QStringLiteral("person-answer-row-scout"));
    ASSERT_NE(agentRow, nullptr);
    EXPECT_EQ(agentRow->trailingText(), QStringLiteral("Waiting on"));

    QList<std::pair<QString, std::optional<QString>>> picks;
    QObject::connect(&sheet, &PersonAnswerSheet::picked,
                     [&](const QString& id, const std::optional<QString>& note) { picks.append({id, note}); });
    sheet.noteField()->setText(QStringLiteral("   "));
    sheet.choose(QStringLiteral("bo"));
    sheet.noteField()->setText(QStringLiteral("  the signed contract "));
    sheet.choose(QStringLiteral("scout"));
    sheet.choose(QStringLiteral("ada")); // not listed
    ASSERT_EQ(picks.size(), 2);
    EXPECT_EQ(picks[0], (std::pair<QString, std::optional<QString>>{QStringLiteral("bo"), std::nullopt}));
    EXPECT_EQ(picks[1], (std::pair<QString, std::optional<QString>>{QStringLiteral("scout"), QStringLiteral("the signed contract")}));

    // Hand-to has no note and its own pick text; an answer without one says "Pick".
    PersonAnswerSheet handTo(*state, AnswerId::redirect);
    EXPECT_EQ(handTo.noteField(), nullptr);
    EXPECT_EQ(handTo.actionLabel(), QStringLiteral("Hand to"));
    PersonAnswerSheet other(*state, AnswerId::done);
    EXPECT_EQ(other.actionLabel(), QStringLiteral("Pick"));
}

TEST_F(WendoStripTest, ChoosingAPersonAnswerAsksThroughTheSheetAndSendsThePick)
{
    test::SnackWindow shown(1024, 700);
    people = {stripPerson("bo", "Bo")};
    state->read(attentionProvider).setItems({stripItem(Json::array({"redirect"}), Json::array({"redirect"}))});
    auto* onCard = new AttentionCard(*state, stripItem(Json::array({"redirect"}), Json::array({"redirect"})), &shown.window);
    onCard->resize(600, 400);
    onCard->show();
    onCard->strip()->choose(AnswerId::redirect);
    PersonAnswerSheet* sheet = nullptr;
    ASSERT_TRUE(test::pumpUntil([&] { return (sheet = shown.window.findChild<PersonAnswerSheet*>()) != nullptr; }));
    sheet->searchField()->setText(QStringLiteral("bo"));
    clock.advanceMs(PeopleSearchControllerBase::kDebounceMs);
    ASSERT_TRUE(test::pumpUntil([&] { return sheet->listedIds().size() == 1; }));
    sheet->choose(QStringLiteral("bo"));
    ASSERT_TRUE(test::pumpUntil([&] { return sent.size() == 1; }));
    EXPECT_EQ(sent[0].answer, AnswerId::redirect);
    EXPECT_EQ(sent[0].actorId, QStringLiteral("bo"));
    EXPECT_EQ(sent[0].text, std::nullopt);
    gates[0].complete(AnswerResult{});
    ASSERT_TRUE(test::pumpUntil([&] { return !onCard->strip()->isBusy(); }));
}

// A done card's "Ask your Wendo" opens the thread asked about earlier.
class WendoStripThreadTest : public AskWendoFixture
{
};

TEST_F(WendoStripThreadTest, ADoneCardWithAnAskThreadOpensThatThread)
{
    QStringList hydrated;
    calls.hydrateRoom = [&](QString roomId) -> QCoro::Task<std::optional<ChatRoom>> {
        hydrated.append(roomId);
        co_return std::nullopt;
    };
    test::SnackWindow shown(1024, 700);
    auto* strip = new WendoStrip(*ask, stripItem(Json::array({"done"}), Json::array(), "thread-42"), true, &shown.window);
    strip->show();
    ASSERT_EQ(strip->controlKeys(), QStringList{QStringLiteral("wendo-strip-ask")});
    Q_EMIT strip->findChild<AppButton*>(QStringLiteral("wendo-strip-ask"))->tapped();
    ASSERT_TRUE(test::pumpUntil([&] { return !hydrated.isEmpty(); }));
    EXPECT_EQ(hydrated, QStringList{QStringLiteral("thread-42")});
}

} // namespace
} // namespace tolvik

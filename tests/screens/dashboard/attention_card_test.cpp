#include "providers/dashboard/attention_notifier.h"
#include "providers/state/state_container.h"
#include "providers/presence/presence_providers.h"
#include "screens/dashboard/attention_card.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/time/iso_time.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/themed_label.h"

#include <gtest/gtest.h>

#include <QTest>

namespace tolvik {
namespace {

Json attentionCardRow(const char* id, const char* state = "open")
{
    return {{"id", id},
            {"source", "approval"},
            {"kind", "decide"},
            {"state", state},
            {"title", "Ship <b>it</b>"},
            {"summary", {{"happened", "The copy changed"}}},
            {"actions",
             {{{"id", "go"}, {"label", "Go"}, {"command", "test.go"}, {"primary", true}},
              {{"id", "why"}, {"label", "Reject"}, {"command", "test.note"}, {"text_arg", "reason"},
               {"text_required", true}},
              {{"id", "missing"}, {"label", "Never"}, {"command", "test.unknown"}}}}};
}

class AttentionCardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AttentionCommandTable table;
        const auto gated = [this](Json) -> QCoro::Task<void> {
            gates.append(Completer<void>());
            const Completer<void> gate = gates.last();
            co_await gate.task();
        };
        table.commands.insert(QStringLiteral("test.go"), AttentionCommand{{}, {}, gated});
        table.commands.insert(QStringLiteral("test.note"), AttentionCommand{{}, {}, gated});
        AttentionCalls calls;
        calls.undoAnswer = [this](QString) -> QCoro::Task<void> {
            gates.append(Completer<void>());
            const Completer<void> gate = gates.last();
            co_await gate.task();
        };
        calls.restore = [this](QString) -> QCoro::Task<void> {
            gates.append(Completer<void>());
            const Completer<void> gate = gates.last();
            co_await gate.task();
        };
        calls.dismiss = [](QString) -> QCoro::Task<void> { co_return; };
        state = std::make_unique<StateContainer>(
            window, std::vector<ProviderOverride>{
                        attentionCallsProvider.overrideWithValue(calls),
                        attentionCommandsProvider.overrideWithValue(table),
                        attentionProvider.inScope(),
                        ownUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("ada"))),
                    });
    }
    void TearDown() override
    {
        for (Completer<void>& gate : gates)
            gate.complete();
        card.reset();
        state.reset();
    }

    AttentionCard& cardFor(const Json& row, QWidget* trailing = nullptr)
    {
        const AttentionItem item = *AttentionItem::tryParse(row);
        attention().setItems({item});
        card = std::make_unique<AttentionCard>(*state, item, nullptr, trailing);
        card->resize(600, 900);
        card->setAttribute(Qt::WA_DontShowOnScreen);
        card->show();
        return *card;
    }
    AttentionNotifier& attention() { return state->read(attentionProvider); }
    QStringList texts(const char* name) const
    {
        QStringList out;
        for (ThemedLabel* label : card->findChildren<ThemedLabel*>(QString::fromLatin1(name)))
            out.append(label->text());
        return out;
    }

    test::FakeClock clock{*parseIsoStrict(QStringLiteral("2026-12-19T15:00:00Z"))};
    StateContainer window;
    std::unique_ptr<StateContainer> state;
    std::unique_ptr<AttentionCard> card;
    QList<Completer<void>> gates;
};

TEST_F(AttentionCardTest, ShowsWhatTheItemSaysAsPlainText)
{
    Json row = attentionCardRow("i1");
    row["title"] = "";
    row["raised_by"] = {{"id", "noor"}, {"name", "Noor"}};
    row["waits_on"] = {{{"id", "ada"}, {"name", "Ada"}}, {{"id", "li"}, {"name", "Li <i>"}}};
    row["context"] = {{"project", {{"id", "p1"}, {"title", "Launch"}}}, {"goal", {{"id", "p1"}, {"title", "Launch"}}}};
    cardFor(row);
    EXPECT_EQ(texts("attention-title"), QStringList{QStringLiteral("Untitled")});
    EXPECT_EQ(texts("attention-meta"), QStringList{QStringLiteral("Raised by Noor \u00B7 Also waiting on Li <i>")});
    for (ThemedLabel* label : card->findChildren<ThemedLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    EXPECT_EQ(texts("attention-summary-text"),
              QStringList({QStringLiteral("The copy changed"), QStringLiteral("Nothing recorded."),
                           QStringLiteral("Nothing recorded.")}));
    EXPECT_EQ(card->findChildren<AppButton*>(QStringLiteral("attention-planning-link")).size(), 1)
        << "a goal that is also the project is shown once";
    // Actions without a command of the table are not offered.
    EXPECT_NE(card->actionBar()->buttonFor(QStringLiteral("go")), nullptr);
    EXPECT_EQ(card->actionBar()->buttonFor(QStringLiteral("missing")), nullptr);

    // Only the signed-in user waited on: no such part, and no meta line at all.
    row["raised_by"] = nullptr;
    row["waits_on"] = {{{"id", "ada"}, {"name", "Ada"}}};
    cardFor(row);
    EXPECT_TRUE(texts("attention-meta").isEmpty());
}

TEST_F(AttentionCardTest, PutOffNoticeAndEverythingWaitsWhileAnOperationRuns)
{
    cardFor(attentionCardRow("i1", "later"));
    EXPECT_EQ(card->noticeText(), QStringLiteral("Put off."));
    ASSERT_NE(card->noticeButton(), nullptr);
    EXPECT_EQ(card->noticeButton()->label(), QStringLiteral("Bring back now"));

    QTest::mouseClick(card->actionBar()->buttonFor(QStringLiteral("go")), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return attention().state().busy.contains(QStringLiteral("i1")); }));
    AppButton* go = card->actionBar()->buttonFor(QStringLiteral("go"));
    AppButton* why = card->actionBar()->buttonFor(QStringLiteral("why"));
    EXPECT_TRUE(go->isLoading());
    EXPECT_FALSE(why->isLoading());
    EXPECT_FALSE(go->interactionEnabled());
    EXPECT_FALSE(why->interactionEnabled());
    EXPECT_FALSE(card->noticeButton()->interactionEnabled());

    gates.last().complete();
    ASSERT_TRUE(test::pumpUntil([&] { return !attention().state().busy.contains(QStringLiteral("i1")); }));

    Json back = attentionCardRow("i2", "later");
    back["not_before"] = "2026-12-21T08:00:00Z";
    cardFor(back);
    EXPECT_TRUE(card->noticeText().startsWith(QStringLiteral("Put off. Back "))) << card->noticeText().toStdString();
    EXPECT_TRUE(card->noticeText().endsWith(QLatin1Char('.')));
}

TEST_F(AttentionCardTest, ARequiredNoteOfBlanksCannotBeConfirmed)
{
    cardFor(attentionCardRow("i1"));
    AttentionActionBar* bar = card->actionBar();
    QTest::mouseClick(bar->buttonFor(QStringLiteral("why")), Qt::LeftButton);
    ASSERT_EQ(bar->openNote(), QStringLiteral("why"));
    ASSERT_NE(bar->confirmButton(), nullptr);
    EXPECT_FALSE(bar->confirmButton()->interactionEnabled());
    bar->noteField()->setText(QStringLiteral("   \n "));
    EXPECT_FALSE(bar->confirmButton()->interactionEnabled());
    bar->noteField()->setText(QStringLiteral("  Wrong audience "));
    EXPECT_TRUE(bar->confirmButton()->interactionEnabled());
    // Pressing the action again closes the box and keeps the note.
    QTest::mouseClick(bar->buttonFor(QStringLiteral("why")), Qt::LeftButton);
    EXPECT_FALSE(bar->openNote().has_value());
    QTest::mouseClick(bar->buttonFor(QStringLiteral("why")), Qt::LeftButton);
    EXPECT_EQ(bar->noteField()->text(), QStringLiteral("  Wrong audience "));

    QTest::mouseClick(bar->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return !gates.isEmpty(); }));
    gates.last().complete();
    ASSERT_TRUE(test::pumpUntil([&] { return !bar->openNote().has_value(); })) << "a run that went closes the box";
}

TEST_F(AttentionCardTest, ASettledCardSaysSoWithUndo)
{
    cardFor(attentionCardRow("i1"));
    const AttentionItem item = card->item();
    spawn(attention().dismiss(item, QStringLiteral("Dismissed")), "test dismiss");
    ASSERT_TRUE(test::pumpUntil([&] { return attention().state().doneFor(item.id).has_value() &&
                                             !attention().state().busy.contains(item.id); }));
    EXPECT_EQ(card->noticeText(), QStringLiteral("Dismissed."));
    ASSERT_NE(card->noticeButton(), nullptr);
    EXPECT_EQ(card->noticeButton()->label(), QStringLiteral("Undo"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(card->actionBar(), nullptr) << "a settled card has no command bar";

    // Undoing a dismissal reopens the item at once: the commands come back.
    QTest::mouseClick(card->noticeButton(), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return !attention().state().doneFor(item.id).has_value(); }));
    EXPECT_NE(card->actionBar(), nullptr);
    EXPECT_TRUE(card->noticeText().isEmpty());
    EXPECT_EQ(card->noticeButton(), nullptr);
}

} // namespace
} // namespace tolvik

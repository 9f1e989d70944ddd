#include "providers/chat/history/message_cache_notifier.h"
#include "providers/dashboard/attention_notifier.h"
#include "providers/drafts/drafts_notifier.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "screens/dashboard/attention_card.h"
#include "screens/dashboard/attention_conversation.h"
#include "services/auth_http/api_error_message.h"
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

// Who is signed in, as the test switches accounts: the drafts store is made anew for each.
const Provider<ValueNotifier<std::optional<QString>>> conversationTestUser{
    "conversationTestUser",
    [](StateContainer&) { return std::make_unique<ValueNotifier<std::optional<QString>>>(QStringLiteral("ada")); }};

Json conversationRow(const char* id, Json home)
{
    return {{"id", id},
            {"source", "ask_user"},
            {"kind", "answer"},
            {"title", "Which venue?"},
            {"home", std::move(home)},
            {"suggestions", {"The harbour hall", "Either is fine"}},
            {"excerpt",
             {{{"id", "m1"}, {"actor", {{"id", "noor"}, {"name", "Noor"}}}, {"text", "Harbour or <b>loft</b>?"},
               {"at", "2026-12-19T14:00:00Z"}},
              {{"id", "m2"}, {"actor", {{"id", "noor"}, {"name", "Noor"}}},
               {"images", {{{"file_url", "https://cdn.example.com/plan.png"}, {"file_name", "plan.png"}}}}}}}};
}

Json conversationHome()
{
    return {{"room_id", "r1"}, {"room_name", "Offsite"}, {"reader_count", 4}};
}

class AttentionConversationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AttentionReplySender sender;
        sender.send = [this](AttentionHome, QString text, QString clientId) -> QCoro::Task<void> {
            sent.append(text);
            clientIds.append(clientId);
            sends.append(Completer<void>());
            const Completer<void> gate = sends.last();
            co_await gate.task();
        };
        AttentionCalls calls;
        calls.dismiss = [](QString) -> QCoro::Task<void> { co_return; };
        calls.list = [](std::optional<QString>) -> QCoro::Task<AttentionPage> { co_return AttentionPage{}; };
        state = std::make_unique<StateContainer>(
            window,
            std::vector<ProviderOverride>{
                attentionCallsProvider.overrideWithValue(calls),
                attentionReplySenderProvider.overrideWithValue(sender),
                attentionProvider.inScope(),
                // An account switch disposes what was built over the last account, as the session's does.
                conversationTestUser.overrideWith([this](StateContainer&) {
                    return std::make_unique<ValueNotifier<std::optional<QString>>>(signedIn);
                }),
                ownUserIdProvider.overrideWith([](Watch& w) { return w.watch(conversationTestUser); }),
                attentionReplyAuthorProvider.overrideWith([](Watch& w) -> std::optional<ConversationMe> {
                    const std::optional<QString> user = w.watch(conversationTestUser);
                    if (!user)
                        return std::nullopt;
                    return ConversationMe{*user, user->toUpper(), std::nullopt};
                }),
                draftsNotifierProvider.overrideWith([](StateContainer& c) {
                    (void)c.read(conversationTestUser);
                    return std::make_unique<DraftsNotifier>();
                }),
                messageCacheNotifierProvider.inScope(),
            });
    }
    void TearDown() override
    {
        card.reset();
        for (Completer<void>& gate : sends) {
            if (!gate.isDone())
                gate.complete();
        }
        state.reset();
    }

    AttentionCard& cardFor(const Json& row)
    {
        const AttentionItem item = *AttentionItem::tryParse(row);
        attention().setItems({item});
        card = std::make_unique<AttentionCard>(*state, item);
        card->resize(600, 1200);
        card->setAttribute(Qt::WA_DontShowOnScreen);
        card->show();
        return *card;
    }
    AttentionNotifier& attention() { return state->read(attentionProvider); }
    AttentionReplyBox* box() const { return card->conversation() ? card->conversation()->replyBox() : nullptr; }
    std::optional<QString> draft(const QString& itemId) { return state->read(draftsNotifierProvider).draftFor(replyDraftKey(itemId)); }
    void signIn(std::optional<QString> user)
    {
        signedIn = std::move(user);
        state->refresh(conversationTestUser);
    }
    QStringList lineStates() const
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList out;
        for (ThemedLabel* label : card->conversation()->findChildren<ThemedLabel*>(QStringLiteral("attention-conversation-state")))
            out.append(label->text());
        return out;
    }

    test::FakeClock clock{*parseIsoStrict(QStringLiteral("2026-12-19T15:00:00Z"))};
    StateContainer window;
    std::unique_ptr<StateContainer> state;
    std::unique_ptr<AttentionCard> card;
    QList<Completer<void>> sends;
    QStringList sent;
    QStringList clientIds;
    std::optional<QString> signedIn = QStringLiteral("ada");
};

TEST_F(AttentionConversationTest, TitleHintDestinationAndGuestsFollowTheHome)
{
    struct Case
    {
        Json home;
        QString title;
        QString hint;
        bool guests;
    };
    const QList<Case> cases = {
        {{{"room_id", "d1"}, {"room_name", "Noor"}, {"is_direct", true}}, QStringLiteral("Direct message \u00B7 Noor"),
         QStringLiteral("Reply to Noor"), false},
        {{{"room_id", "r1"}, {"room_name", "Offsite"}, {"has_guests", true}}, QStringLiteral("Offsite"),
         QStringLiteral("Reply in Offsite"), true},
        {{{"room_id", "r2"}}, QStringLiteral("Conversation"), QStringLiteral("Reply"), false},
    };
    for (const Case& c : cases) {
        cardFor(conversationRow("i1", c.home));
        ASSERT_NE(card->conversation(), nullptr);
        EXPECT_EQ(card->conversation()->title(), c.title);
        ASSERT_NE(box(), nullptr);
        EXPECT_EQ(box()->hint(), c.hint);
        EXPECT_EQ(box()->findChild<QWidget*>(QStringLiteral("attention-reply-guests")) != nullptr, c.guests)
            << c.title.toStdString();
        const AttentionHome home = *AttentionHome::tryParse(c.home);
        ASSERT_NE(box()->findChild<ThemedLabel*>(QStringLiteral("attention-reply-destination")), nullptr);
        EXPECT_EQ(box()->findChild<ThemedLabel*>(QStringLiteral("attention-reply-destination"))->text(),
                  replyDestination(home));
    }
}

TEST_F(AttentionConversationTest, ExcerptLinesArePlainAndImagesShowOnlyWithAHome)
{
    cardFor(conversationRow("i1", conversationHome()));
    const QList<ConversationLine>& lines = card->conversation()->lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1].text, QStringLiteral("Sent an image."));
    EXPECT_TRUE(lines[1].imageOnly);
    for (ThemedLabel* label : card->conversation()->findChildren<ThemedLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    const QList<AttentionExcerptImage*> tiles = card->findChildren<AttentionExcerptImage*>();
    ASSERT_EQ(tiles.size(), 1);
    EXPECT_EQ(tiles[0]->accessibleName(), QStringLiteral("plan.png"));
    EXPECT_FALSE(tiles[0]->hasPicture()) << "signed out, nothing resolves: the plain tile stays";

    Json homeless = conversationRow("i2", nullptr);
    homeless.erase("home");
    cardFor(homeless);
    EXPECT_EQ(card->conversation(), nullptr);
    EXPECT_TRUE(card->findChildren<AttentionExcerptImage*>().isEmpty());
}

TEST_F(AttentionConversationTest, SendNeedsTextAndSuggestionsReplaceIt)
{
    cardFor(conversationRow("i1", conversationHome()));
    AttentionReplyBox* reply = box();
    EXPECT_FALSE(reply->sendButton()->interactionEnabled());
    reply->field()->setText(QStringLiteral("   \n  "));
    EXPECT_FALSE(reply->sendButton()->interactionEnabled());
    reply->send();
    EXPECT_TRUE(sent.isEmpty()) << "blanks are never sent";

    reply->field()->setText(QStringLiteral("I think"));
    ASSERT_EQ(reply->suggestionButtons().size(), 2);
    QTest::mouseClick(reply->suggestionButtons()[0], Qt::LeftButton);
    EXPECT_EQ(reply->field()->text(), QStringLiteral("The harbour hall"));
    EXPECT_TRUE(sent.isEmpty()) << "a suggestion is not sent";
    EXPECT_EQ(draft(QStringLiteral("i1")), QStringLiteral("The harbour hall"));
    EXPECT_TRUE(reply->sendButton()->interactionEnabled());
}

TEST_F(AttentionConversationTest, AFailedSendPutsTheTextBackAheadOfNewerTyping)
{
    cardFor(conversationRow("i1", conversationHome()));
    AttentionReplyBox* reply = box();
    reply->field()->setText(QStringLiteral("  Harbour, please  "));
    QTest::mouseClick(reply->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return sends.size() == 1; }));
    EXPECT_EQ(sent, QStringList{QStringLiteral("Harbour, please")});
    EXPECT_TRUE(reply->field()->text().isEmpty());
    EXPECT_FALSE(draft(QStringLiteral("i1")).has_value()) << "the sent text is no longer a draft";
    EXPECT_TRUE(reply->sendButton()->isLoading());
    reply->send();
    EXPECT_EQ(sends.size(), 1) << "a second send waits for the first";
    EXPECT_EQ(lineStates().last(), QStringLiteral("  Sending\u2026"));

    reply->field()->setText(QStringLiteral("and lunch at noon"));
    sends[0].fail(UserFacingError(QStringLiteral("The reply could not be sent.")));
    ASSERT_TRUE(test::pumpUntil([&] { return !reply->sending(); }));
    EXPECT_EQ(reply->field()->text(), QStringLiteral("Harbour, please\nand lunch at noon"));
    EXPECT_EQ(draft(QStringLiteral("i1")), reply->field()->text());
    EXPECT_EQ(reply->errorText(), QStringLiteral("Not sent: The reply could not be sent. Your reply is kept."));
    EXPECT_EQ(card->conversation()->lines().size(), 2) << "the pending line goes";

    // Retry sends it all again; the error goes with the new attempt.
    QTest::mouseClick(reply->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return sends.size() == 2; }));
    EXPECT_TRUE(reply->errorText().isEmpty());
    EXPECT_EQ(sent.last(), QStringLiteral("Harbour, please\nand lunch at noon"));
}

TEST_F(AttentionConversationTest, DeliveryStatesComeFromTheChatCache)
{
    cardFor(conversationRow("i1", conversationHome()));
    box()->field()->setText(QStringLiteral("Harbour"));
    box()->send();
    ASSERT_TRUE(test::pumpUntil([&] { return sends.size() == 1; }));
    sends[0].complete();
    ASSERT_TRUE(test::pumpUntil([&] {
        const QList<CardReply> r = attention().state().replies.value(QStringLiteral("i1"));
        return !r.isEmpty() && !r.first().sending;
    }));
    const ConversationLine mine = card->conversation()->lines().last();
    EXPECT_EQ(mine.name, QStringLiteral("ADA"));
    EXPECT_FALSE(mine.pending);

    ChatMessage message;
    message.id = clientIds[0];
    message.status = MessageStatus::failed;
    state->read(messageCacheNotifierProvider).setCacheFor(QStringLiteral("r1"), {message});
    ASSERT_TRUE(test::pumpUntil([&] { return card->conversation()->lines().last().failed; }));
    EXPECT_EQ(lineStates().last(), QStringLiteral("  Not sent. Open the conversation to retry it."));
}

TEST_F(AttentionConversationTest, ASettledCardKeepsTheLinesButNotTheBox)
{
    cardFor(conversationRow("i1", conversationHome()));
    box()->field()->setText(QStringLiteral("half a thought"));
    spawn(attention().dismiss(card->item(), QStringLiteral("Dismissed")), "test dismiss");
    ASSERT_TRUE(test::pumpUntil([&] { return card->conversation() && !box(); }));
    EXPECT_EQ(card->conversation()->lines().size(), 2);
    EXPECT_EQ(draft(QStringLiteral("i1")), QStringLiteral("half a thought")) << "the words stay as the draft";

    // Opening it again shows them.
    card.reset();
    attention().setItems({*AttentionItem::tryParse(conversationRow("i1", conversationHome()))});
    ASSERT_TRUE(test::pumpUntil([&] { return !attention().state().busy.contains(QStringLiteral("i1")); }));
    AttentionReplyBox again(*state, *AttentionItem::tryParse(conversationRow("i1", conversationHome())),
                            *AttentionHome::tryParse(conversationHome()));
    EXPECT_EQ(again.field()->text(), QStringLiteral("half a thought"));
}

// The box's words are the account's: a switch of account shows the next account's own draft and
// writes nothing of the last one's into it, not even a failed send that ends after the switch.
TEST_F(AttentionConversationTest, ADraftIsNeverSeenByAnotherAccount)
{
    cardFor(conversationRow("i1", conversationHome()));
    box()->field()->setText(QStringLiteral("for Ada only"));
    EXPECT_EQ(draft(QStringLiteral("i1")), QStringLiteral("for Ada only"));

    signIn(QStringLiteral("bob"));
    ASSERT_TRUE(test::pumpUntil([&] { return box()->field()->text().isEmpty(); }));
    EXPECT_FALSE(draft(QStringLiteral("i1")).has_value());
    box()->field()->setText(QStringLiteral("Bob's"));
    EXPECT_EQ(draft(QStringLiteral("i1")), QStringLiteral("Bob's"));

    box()->send();
    ASSERT_TRUE(test::pumpUntil([&] { return sends.size() == 1; }));
    signIn(QStringLiteral("cy"));
    ASSERT_TRUE(test::pumpUntil([&] { return state->read(ownUserIdProvider).state() == QStringLiteral("cy"); }));
    sends[0].fail(UserFacingError(QStringLiteral("The reply could not be sent.")));
    ASSERT_TRUE(test::pumpUntil([&] { return !box()->sending(); }));
    EXPECT_TRUE(box()->field()->text().isEmpty());
    EXPECT_TRUE(box()->errorText().isEmpty());
    EXPECT_FALSE(draft(QStringLiteral("i1")).has_value());
}

} // namespace
} // namespace tolvik

#include "models/chat/messages/chat_message.h"
#include "models/chat/messages/message_row_rules.h"
#include "models/chat/composer/sending_clock.h"
#include "support/fakes/fake_clock.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatMessage rowMessage(Json extra)
{
    Json map = {{"id", "m1"}, {"room_id", "r1"}, {"created_at", "2025-03-01T10:00:00Z"}, {"sender_id", "u2"},
                {"sender_name", "Ann Lee"}, {"content", "hello"}};
    for (const auto& [key, value] : extra.items())
        map[key] = value;
    return ChatMessage::fromMap(map);
}

} // namespace

TEST(MessageRowRules, OwnRowsAndViewerMentions)
{
    EXPECT_TRUE(isOwnMessage(rowMessage({{"sender_id", "me"}}), QStringLiteral("me")));
    EXPECT_FALSE(isOwnMessage(rowMessage({{"sender_id", "me"}}), std::nullopt));
    // A bridged message is own by its direction, whoever is named as sender.
    EXPECT_TRUE(isOwnMessage(rowMessage({{"whatsapp_direction", "outbound_api"}}), QStringLiteral("me")));
    EXPECT_FALSE(isOwnMessage(rowMessage({{"sender_id", "me"}, {"whatsapp_direction", "inbound"}}),
                              QStringLiteral("me")));

    struct Case
    {
        const char* content;
        bool own;
        bool mentions;
    };
    const Case cases[] = {
        {"hey @Sam Hill look", false, true},
        {"ping @[USER:ME:Sam]", false, true},
        {"ping @[user:me:Sam]", true, true},
        {"@[group:t1:Design] please", false, true},
        {"@[group:t1:Design] please", true, false},
        {"@[group:t9:Ops] please", false, false},
        {"@everyone standup", false, true},
        {"@everyone standup", true, false},
        {"@here standup", false, false},
        {"no mention", false, false},
        {"@ALL hands", false, true},
        {"cc @Channel", false, true},
        {"@[everyone:x:All] now", false, true},
        {"@@Sam Hill twice", false, true},
        {"mail@Sam Hill", true, true},
        {"@ Sam Hill", false, false},
    };
    for (const Case& c : cases) {
        const ChatMessage m = rowMessage({{"content", c.content}});
        EXPECT_EQ(messageMentionsViewer(m, c.own, QStringLiteral("Sam Hill"), QStringLiteral("me"),
                                        {QStringLiteral("t1")}),
                  c.mentions)
            << c.content << " own " << c.own;
    }
}

TEST(MessageRowRules, HighlightPrecedenceAndMentionTintLimits)
{
    struct Case
    {
        bool highlighted, selected, own, mail, mentions;
        RowHighlight expected;
    };
    const Case cases[] = {
        {true, true, false, false, true, RowHighlight::highlighted},
        {false, true, false, false, true, RowHighlight::selected},
        {false, false, false, false, true, RowHighlight::mention},
        {false, false, true, false, true, RowHighlight::none},
        {false, false, false, true, true, RowHighlight::none},
        {false, true, true, true, false, RowHighlight::selected},
        {false, false, false, false, false, RowHighlight::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rowHighlightOf(c.highlighted, c.selected, c.own, c.mail, c.mentions), c.expected);
    EXPECT_DOUBLE_EQ(rowHighlightAlpha(RowHighlight::highlighted), 0.15);
    EXPECT_DOUBLE_EQ(rowHighlightAlpha(RowHighlight::selected), 0.10);
    EXPECT_DOUBLE_EQ(rowHighlightAlpha(RowHighlight::mention), 0.08);
}

TEST(MessageRowRules, MarginsGroupRunsAndSelection)
{
    const auto compact = ChatTranscriptSpacing::compact();
    const auto regular = ChatTranscriptSpacing::regular();
    EXPECT_EQ(rowMarginOf(compact, false, true, true, false), (RowMargins{30, 6}));
    EXPECT_EQ(rowMarginOf(regular, false, true, true, false), (RowMargins{20, 4}));
    EXPECT_EQ(rowMarginOf(regular, true, true, true, false), (RowMargins{4, 4}));
    EXPECT_EQ(rowMarginOf(regular, false, true, false, false), (RowMargins{0, 4}));
    EXPECT_EQ(rowMarginOf(compact, false, false, false, false), (RowMargins{6, 6}));
    EXPECT_EQ(rowMarginOf(compact, false, true, true, true), (RowMargins{4, 4}));
    EXPECT_DOUBLE_EQ(regular.textInset(), 56);
}

TEST(MessageRowRules, TextSizesFollowTheWindowWidth)
{
    struct Case
    {
        double width;
        double fontSize, lineHeight, paragraphGap, listGap;
    };
    const Case cases[] = {
        {767, 16, 1.25, 6, 8},         {768, 14, 1.4286, 4, 7},      {1919, 14, 1.4286, 4, 7},
        {1920, 15.4, 1.4286, 4, 7.7}, {2560, 16.8, 1.4286, 4, 8.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const ChatTranscriptSpacing spacing = ChatTranscriptSpacing::atWidth(c.width);
        EXPECT_DOUBLE_EQ(spacing.bodyFontSize, c.fontSize);
        EXPECT_DOUBLE_EQ(spacing.bodyLineHeight, c.lineHeight);
        EXPECT_DOUBLE_EQ(spacing.paragraphGap, c.paragraphGap);
        EXPECT_DOUBLE_EQ(spacing.listGap(), c.listGap);
        // The row spacing is the layout's own preset whatever the text size.
        EXPECT_EQ(spacing.rowGap, ChatTranscriptSpacing::forLayout(c.width < 768).rowGap);
        EXPECT_EQ(spacing.groupGap, ChatTranscriptSpacing::forLayout(c.width < 768).groupGap);
    }
}

TEST(MessageRowRules, TheGutterAndTextInsetChangeAt768AndTheAvatarColumnDoesNot)
{
    struct Case
    {
        double width;
        double gutter, textInset;
    };
    const Case cases[] = {{767, 8, 48}, {768, 16, 56}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const ChatTranscriptSpacing spacing = ChatTranscriptSpacing::atWidth(c.width);
        EXPECT_DOUBLE_EQ(spacing.gutter, c.gutter);
        EXPECT_DOUBLE_EQ(spacing.textInset(), c.textInset);
        EXPECT_DOUBLE_EQ(spacing.avatar, 32);
    }
}

TEST(MessageRowRules, SwipeRepliesFrom56AndNeverPasses80)
{
    struct Case
    {
        bool compact, own;
        double drag;
        double shownOffset;
        bool replies;
    };
    const Case cases[] = {
        {false, false, 55, 55, false},
        {false, false, 56, 56, true},
        {false, true, 200, 80, true},
        {false, false, -60, 0, false},
        {true, false, 70, 70, true},
        {true, true, 60, 0, false},
        {true, true, -56, -56, true},
        {true, true, -55, -55, false},
        {true, true, -300, -80, true},
    };
    for (const Case& c : cases) {
        SwipeToReply swipe(c.compact, c.own);
        swipe.start();
        // In small steps, as a drag arrives.
        const int steps = 10;
        for (int i = 0; i < steps; ++i)
            swipe.update(c.drag / steps);
        EXPECT_NEAR(swipe.offset(), c.shownOffset, 1e-9) << c.drag;
        EXPECT_EQ(swipe.release(), c.replies) << c.drag;
        EXPECT_EQ(swipe.offset(), 0);
        EXPECT_FALSE(swipe.dragging());
    }
}

TEST(MessageRowRules, SendingClockShowsAt800MsOnly)
{
    test::FakeClock clock;
    SendingClock sending;
    int shown = 0;
    sending.setOnShown([&] { ++shown; });
    sending.sync(MessageStatus::pending, clock.now());
    clock.advanceMs(799);
    EXPECT_FALSE(sending.visible());
    clock.advanceMs(1);
    EXPECT_TRUE(sending.visible());
    EXPECT_EQ(shown, 1);

    // Sent within 800 ms: the clock never shows.
    const Instant created = clock.now();
    sending.sync(MessageStatus::pending, created);
    EXPECT_FALSE(sending.visible());
    clock.advanceMs(700);
    sending.sync(MessageStatus::sent, created);
    EXPECT_FALSE(sending.timerActive());
    clock.advanceMs(5000);
    EXPECT_FALSE(sending.visible());
    EXPECT_EQ(shown, 1);

    // A row built for a send already older than 800 ms shows it at once; one from the future waits.
    sending.sync(MessageStatus::pending, clock.now().plusMillis(-800));
    EXPECT_TRUE(sending.visible());
    EXPECT_FALSE(shouldShowSendingClock(clock.now().plusMillis(10), clock.now()));
}

TEST(MessageRowRules, StatusMarks)
{
    struct Case
    {
        bool own, counts;
        MessageStatus status;
        bool clock;
        TickState tick;
        StatusMark expected;
    };
    const Case cases[] = {
        {true, true, MessageStatus::pending, false, TickState::none, StatusMark::none},
        {true, true, MessageStatus::pending, true, TickState::none, StatusMark::clock},
        {true, true, MessageStatus::failed, false, TickState::none, StatusMark::failed},
        {true, true, MessageStatus::read, false, TickState::read, StatusMark::read},
        {true, true, MessageStatus::sent, false, TickState::delivered, StatusMark::delivered},
        {true, true, MessageStatus::sent, false, TickState::sent, StatusMark::sent},
        {true, true, MessageStatus::sent, false, TickState::none, StatusMark::none},
        {true, false, MessageStatus::failed, true, TickState::read, StatusMark::none},
        {false, true, MessageStatus::failed, true, TickState::read, StatusMark::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(statusMarkOf(c.own, c.counts, c.status, c.clock, c.tick), c.expected);

    const ChatMessage edited = rowMessage({{"is_edited", true}});
    EXPECT_FALSE(hasInlineMarks(edited, {}, StatusMark::none, false, true));
    EXPECT_TRUE(hasInlineMarks(edited, {}, StatusMark::none, true, true));
    EXPECT_TRUE(hasInlineMarks(rowMessage({}), {}, StatusMark::sent, false, true));
    EXPECT_FALSE(hasInlineMarks(rowMessage({}), {}, StatusMark::sent, false, false));
    EXPECT_TRUE(hasInlineMarks(rowMessage({}), {false, true}, StatusMark::none, false, false));
    EXPECT_TRUE(hasInlineMarks(rowMessage({{"mail_source", "sent"}}), {}, StatusMark::none, false, false));
}

TEST(MessageRowRules, SenderNames)
{
    const QString thirty(30, QLatin1Char('a'));
    EXPECT_EQ(cutSenderName(thirty), thirty);
    EXPECT_EQ(cutSenderName(thirty + QLatin1Char('b')), thirty + QChar(0x2026));
    // A character of two code units at the cut goes whole, never half.
    const QString emojiAtCut = QString(29, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QLatin1Char('b');
    EXPECT_EQ(cutSenderName(emojiAtCut), QString(29, QLatin1Char('a')) + QChar(0x2026));

    const ChatMessage onBehalf = rowMessage({{"sender_name", "Helper"},
                                             {"sender_authority_user_id", "u7"},
                                             {"sender_authority_name", "Bo Chen"}});
    EXPECT_EQ(drawnSenderName(onBehalf, std::nullopt), QStringLiteral("Bo Chen"));
    EXPECT_EQ(senderViaNote(onBehalf), QStringLiteral("via Helper"));
    EXPECT_EQ(senderViaNote(rowMessage({{"sender_external_identity_id", "x9"},
                                        {"metadata", {{"vendor_message", {{"vendor", "slack"}}}}}})),
              QStringLiteral("via Slack"));
    EXPECT_EQ(senderViaNote(rowMessage({})), std::nullopt);

    const ChatMessage agent = rowMessage({{"actor_kind", "agent"}, {"sender_name", "  "}});
    EXPECT_EQ(drawnSenderName(agent, std::nullopt), QStringLiteral("Wendo"));
    const auto rename = [](const QString&, const QString& name, const std::optional<QString>&) {
        return name + QStringLiteral(" (yours)");
    };
    EXPECT_EQ(drawnSenderName(agent, std::nullopt, rename), QStringLiteral("Wendo (yours)"));
    // The cache's live name wins over what the row carries.
    EXPECT_EQ(drawnSenderName(rowMessage({}), QStringLiteral("Ann Lee-Park")), QStringLiteral("Ann Lee-Park"));

    const ChatMessage visitor = rowMessage(
        {{"sender_external_identity_id", "x1"},
         {"metadata", {{"embed_author", {{"name", "Dee Visitor"}, {"company", "Acme"}, {"title", "CTO"}}}}}});
    EXPECT_EQ(drawnSenderName(visitor, QStringLiteral("ignored")), QStringLiteral("Dee Visitor · Acme · CTO"));
    EXPECT_EQ(senderViaNote(visitor), QStringLiteral("via email"));
}

TEST(MessageRowRules, AudienceLabels)
{
    EXPECT_EQ(privateAudienceLabel(0), QStringLiteral("Only visible to you"));
    EXPECT_EQ(privateAudienceLabel(1), QStringLiteral("Only visible to you"));
    EXPECT_EQ(privateAudienceLabel(2), QStringLiteral("Visible to you and 1 other"));
    EXPECT_EQ(privateAudienceLabel(3), QStringLiteral("Visible to you and 2 others"));
    EXPECT_EQ(privateReplyLabel(1), QStringLiteral("Replying privately · only visible to you"));

    EXPECT_EQ(privateRecipientCountOf(rowMessage({{"audience", "private"}})), 1);
    EXPECT_EQ(privateRecipientCountOf(rowMessage({{"audience", "private"}, {"private_to", Json::array()}})), 0);
    EXPECT_EQ(privateRecipientCountOf(rowMessage({{"audience", "private"}, {"private_to", {"a", "b", "c"}}})), 3);
    EXPECT_EQ(privateRecipientCountOf(rowMessage({{"audience", "external"}})), std::nullopt);

    const ChatMessage internal = rowMessage({});
    const ChatMessage external = rowMessage({{"audience", "external"}});
    const ChatMessage secret = rowMessage({{"audience", "private"}});
    EXPECT_FALSE(shouldShowInternalBanner(internal, ComposerAudience::internal, true));
    EXPECT_TRUE(shouldShowInternalBanner(internal, ComposerAudience::external, true));
    EXPECT_FALSE(shouldShowInternalBanner(internal, ComposerAudience::external, false));
    EXPECT_FALSE(shouldShowExternalBanner(external, ComposerAudience::external, true));
    EXPECT_TRUE(shouldShowExternalBanner(external, ComposerAudience::internal, true));
    EXPECT_FALSE(shouldShowInternalBanner(secret, ComposerAudience::external, true));
    EXPECT_FALSE(shouldShowExternalBanner(secret, ComposerAudience::internal, true));
}

TEST(MessageRowRules, RowKindsAndQuotedText)
{
    EXPECT_TRUE(rowDrawsNothing(rowMessage({{"is_deleted", true}}), false));
    EXPECT_TRUE(rowDrawsNothing(rowMessage({}), true));
    EXPECT_FALSE(rowDrawsNothing(rowMessage({}), false));
    EXPECT_TRUE(isMediaRow(rowMessage({{"message_type", "image"}})));
    EXPECT_FALSE(isMediaRow(rowMessage({{"message_type", "file"}, {"file_name", "a.pdf"}})));
    EXPECT_FALSE(isInlineTextRow(rowMessage({{"mail_source", "received"}})));
    EXPECT_TRUE(isInlineTextRow(rowMessage({})));

    EXPECT_EQ(humanizeReplyTokens(QStringLiteral("hi @[user:u1:Ann Lee], see @[task:t1:Q3 plan] and [docs](https://x.y)")),
              QStringLiteral("hi @Ann Lee, see Q3 plan and docs"));
}

} // namespace tolvik

namespace tolvik {

TEST(ComposerReplyTexts, HeadingNamesTheSenderOrThePrivateAudience)
{
    EXPECT_EQ(composerReplyHeading(rowMessage({})), QStringLiteral("Replying to Ann Lee"));
    EXPECT_EQ(composerReplyHeading(rowMessage({{"audience", "private"}, {"private_to", {"me", "u2"}}})),
              QStringLiteral("Replying privately · visible to you and 1 other"));
    EXPECT_EQ(composerReplyHeading(rowMessage({{"audience", "private"}, {"private_to", {"me", "u2", "u3"}}})),
              QStringLiteral("Replying privately · visible to you and 2 others"));
    // No recipients listed counts as one: only the viewer.
    EXPECT_EQ(composerReplyHeading(rowMessage({{"audience", "private"}})),
              QStringLiteral("Replying privately · only visible to you"));
    EXPECT_EQ(composerReplyHeading(rowMessage({{"audience", "private"}, {"private_to", Json::array()}})),
              QStringLiteral("Replying privately · only visible to you"));
}

TEST(ComposerReplyTexts, PreviewIsReadableTextElseTheFileOrMediaLabel)
{
    struct Case
    {
        Json extra;
        QString want;
    };
    const QList<Case> cases{
        {{{"content", "  @[user:u7:Ben] see [the plan](https://x.test/p)  "}}, QStringLiteral("@Ben see the plan")},
        {{{"content", ""}, {"message_type", "file"}}, QStringLiteral("📎 File")},
        {{{"content", " "}, {"message_type", "file"}, {"file_name", "minutes.pdf"}}, QStringLiteral("📎 minutes.pdf")},
        {{{"content", ""}, {"message_type", "image"}}, QStringLiteral("📷 Photo")},
        {{{"content", ""}, {"message_type", "video"}}, QStringLiteral("🎥 Video")},
        {{{"content", ""}, {"message_type", "audio"}}, QStringLiteral("🎤 Voice message")},
        {{{"content", ""}, {"message_type", "poll"}}, QStringLiteral("📊 Poll")},
        {{{"content", ""}, {"message_type", "call"}}, QStringLiteral("📎 Attachment")},
        // Text wins over the file name.
        {{{"content", "notes"}, {"message_type", "file"}, {"file_name", "a.pdf"}}, QStringLiteral("notes")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(composerReplyPreview(rowMessage(c.extra)), c.want) << c.extra.dump();
}

} // namespace tolvik

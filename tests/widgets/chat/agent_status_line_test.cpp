#include "widgets/chat/agents/agent_status_line.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/json/json.h"
#include "widgets/chat/agents/agent_status_blocks.h"
#include "widgets/chat/transcript/message_content_view.h"
#include "widgets/chat/transcript/typing_indicator.h"
#include "widgets/ui/motion/app_spinner.h"

#include "support/fixtures/agent_reply_fixture.h"
#include "support/fakes/fake_clock.h"

#include <QAccessible>
#include <QLabel>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// The status block the row would place for a reply of this state.
template<typename Block>
Block* agentStatusBlockOf(MessageContentView& part)
{
    part.layout(600);
    QWidget* body = part.childWidget();
    if (!body)
        return nullptr;
    if (auto* self = dynamic_cast<Block*>(body))
        return self;
    return body->findChild<Block*>();
}

} // namespace

TEST(AgentStatusGlyph, EachPhaseDrawsItsOwnMarkAndReadsOnlyWithALabel)
{
    const AgentStatusGlyph needs(AgentPhase::needsYou);
    EXPECT_FALSE(needs.spinner());
    EXPECT_FALSE(needs.dots());
    const AgentStatusGlyph working(AgentPhase::working);
    ASSERT_TRUE(working.spinner());
    EXPECT_EQ(working.spinner()->sizeHint().width(), int(AppSpinner::glyphSize(AppSpinnerSize::xs)));
    const AgentStatusGlyph thinking(AgentPhase::thinking);
    ASSERT_TRUE(thinking.dots());
    EXPECT_EQ(thinking.dots()->geometry(), QRect(0, 0, 12, 12));
    EXPECT_EQ(thinking.size(), QSize(12, 12));

    // Both on show: only the labelled one is read.
    AgentStatusGlyph silent(AgentPhase::working);
    silent.show();
    QAccessibleInterface* silentNode = QAccessible::queryAccessibleInterface(&silent);
    ASSERT_TRUE(silentNode);
    EXPECT_TRUE(silentNode->state().invisible);
    EXPECT_EQ(silentNode->childCount(), 0);

    AgentStatusGlyph labelled(AgentPhase::needsYou, QStringLiteral("Needs you"));
    labelled.show();
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(&labelled);
    ASSERT_TRUE(node);
    EXPECT_FALSE(node->state().invisible);
    EXPECT_EQ(node->role(), QAccessible::Graphic);
    EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Needs you"));
}

TEST(AgentStatusLine, OneLineAtLeastTwentyPointsTallInTheCaptionInk)
{
    AgentStatusLine line(AgentPhase::working, QStringLiteral("Reading every file of the repository before answering"));
    line.setFixedWidth(120);
    line.show();
    line.adjustSize();
    EXPECT_GE(line.height(), 20);
    EXPECT_EQ(line.text(), QStringLiteral("Reading every file of the repository before answering"));
    auto* text = qobject_cast<QLabel*>(line.textPart());
    ASSERT_TRUE(text);
    // Cut to the row, never wrapped onto a second line.
    EXPECT_FALSE(text->wordWrap());
    EXPECT_LE(text->geometry().right(), line.width());
    EXPECT_EQ(text->geometry().left(), line.glyph()->geometry().right() + 1 + 6);
    const TextStyle style = AgentStatusLine::textStyle();
    EXPECT_EQ(style.size, AppleTypography::captionStyle().size);
    EXPECT_EQ(style.color, currentTokens().ink(40));
    EXPECT_EQ(text->palette().color(QPalette::WindowText), style.color);
}

TEST(AgentStatusBlocks, RepliesPickTheirBlockAndText)
{
    test::FakeClock clock;
    const Instant created = clock.now().plusMicros(-10'000'000);
    const AppTokens tokens = AppTokens::forCurrentPack(Brightness::Light);

    MessageContentInput stopped(test::agentReply(AgentGenerationStatus::cancelled, created, QStringLiteral("…")), tokens);
    auto stoppedPart = buildMessageContent(stopped);
    auto* stoppedBlock = agentStatusBlockOf<AgentStoppedBlock>(*stoppedPart);
    ASSERT_TRUE(stoppedBlock);
    EXPECT_EQ(stoppedBlock->text(), QStringLiteral("Reply stopped."));

    // A reply that wrote text and was stopped keeps its text, with the stopped line under it.
    MessageContentInput stoppedRich(
        test::agentReply(AgentGenerationStatus::cancelled, created, QStringLiteral("Half an answer"),
                         R"({"agent": {"run_id": "r", "steps": [{"kind": "tool", "name": "search", "status": "ok"}]}})"),
        tokens);
    auto stoppedRichPart = buildMessageContent(stoppedRich);
    EXPECT_TRUE(agentStatusBlockOf<AgentStoppedBlock>(*stoppedRichPart));

    MessageContentInput failed(test::agentReply(AgentGenerationStatus::failed, created, QString(),
                                                R"({"agent": {"error": {"code": "usage_blocked",
                                                    "message": "Budget used up.", "requester_user_id": "u-other"}}})"),
                               tokens);
    failed.people.viewerUserId = QStringLiteral("u-me");
    auto failedPart = buildMessageContent(failed);
    auto* failedBlock = agentStatusBlockOf<AgentTurnErrorBlock>(*failedPart);
    ASSERT_TRUE(failedBlock);
    EXPECT_EQ(failedBlock->text(), QStringLiteral("Ada couldn't answer this."));

    // Waiting for the user an hour later: still the needs-you line, never stalled.
    ChatMessage waiting = test::agentReply(AgentGenerationStatus::needsInput, clock.now().plusMicros(-3600'000'000LL),
                                           QStringLiteral("Shall I send it?"),
                                           R"({"agent": {"run_id": "r", "steps": [{"kind": "tool", "name": "draft", "status": "ok"}]}})");
    MessageContentInput awaiting(waiting, tokens);
    auto awaitingPart = buildMessageContent(awaiting);
    auto* awaitingBlock = agentStatusBlockOf<AgentAwaitingInputBlock>(*awaitingPart);
    ASSERT_TRUE(awaitingBlock);
    EXPECT_EQ(awaitingBlock->text(), QStringLiteral("Ada needs you"));
    auto* glyph = dynamic_cast<AgentStatusGlyph*>(awaitingBlock->line()->glyph());
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->phase(), AgentPhase::needsYou);
}

} // namespace tolvik

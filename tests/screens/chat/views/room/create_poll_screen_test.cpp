#include "screens/chat/views/room/create_poll_screen.h"

#include "widgets/chat/actions/native_emoji_sheet.h"
#include "widgets/layout/window_buttons_inset.h"
#include "widgets/layout/window_corner.h"
#include "widgets/settings/settings_row.h"
#include "widgets/ui/text/app_input.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace tolvik {

namespace {

struct CreatePollHarness
{
    CreatePollHarness()
        : screen(QStringLiteral("room-1"), QStringList{QStringLiteral("u1")},
                 [this](const CreatePollRequest& poll) { created.append(poll); })
    {
    }

    void type(int option, const QString& text) { screen.optionFields().at(option)->setText(text); }

    QList<CreatePollRequest> created;
    CreatePollScreen screen;
};

} // namespace

TEST(CreatePollScreen, ValidatesLocallyAndClearsErrorsAsTheUserTypes)
{
    CreatePollHarness h;
    h.type(0, QStringLiteral("Pizza"));
    h.screen.submit();
    EXPECT_TRUE(h.screen.questionError());
    EXPECT_TRUE(h.screen.optionsError());
    EXPECT_EQ(h.screen.questionField()->isInvalid(), true);
    EXPECT_TRUE(h.created.isEmpty());

    // Typing the question clears only its own error.
    h.screen.questionField()->setText(QStringLiteral("Lunch?"));
    EXPECT_FALSE(h.screen.questionError());
    EXPECT_TRUE(h.screen.optionsError());

    // An emoji clears both.
    h.screen.submit();
    h.screen.questionField()->setText(QString());
    h.screen.submit();
    ASSERT_TRUE(h.screen.questionError());
    h.screen.insertEmoji(h.screen.questionField(), QStringLiteral("🍕"));
    EXPECT_FALSE(h.screen.questionError());
    EXPECT_FALSE(h.screen.optionsError());
}

TEST(CreatePollScreen, SubmitsFilledOptionsInOrderOnce)
{
    CreatePollHarness h;
    h.screen.questionField()->setText(QStringLiteral("  Lunch?  "));
    h.type(0, QStringLiteral(" Pizza "));
    h.type(1, QStringLiteral("x"));
    ASSERT_EQ(h.screen.optionFields().size(), 3);
    h.type(2, QStringLiteral("Soup"));
    h.type(1, QString());
    h.screen.multipleSwitch()->toggle();
    h.screen.submit();
    h.screen.submit();
    ASSERT_EQ(h.created.size(), 1);
    const CreatePollRequest& poll = h.created[0];
    EXPECT_EQ(poll.question, QStringLiteral("Lunch?"));
    EXPECT_EQ(poll.options, (QStringList{"Pizza", "Soup"}));
    EXPECT_TRUE(poll.allowMultiple);
    EXPECT_EQ(poll.privateTo, QStringList{"u1"});
    EXPECT_EQ(poll.roomId, QStringLiteral("room-1"));
    EXPECT_TRUE(h.screen.isSubmitting());
}

TEST(CreatePollScreen, OptionFieldsGrowFromTheLastUpToTwelveAndReorder)
{
    CreatePollHarness h;
    h.type(0, QStringLiteral("a"));
    EXPECT_EQ(h.screen.optionFields().size(), 2);
    h.type(1, QStringLiteral("b"));
    EXPECT_EQ(h.screen.optionFields().size(), 3);
    for (int i = 2; i < 14; ++i) {
        if (i < h.screen.optionFields().size())
            h.type(i, QStringLiteral("o%1").arg(i));
    }
    EXPECT_EQ(h.screen.optionFields().size(), 12);

    AppInput* first = h.screen.optionFields().at(0);
    AppInput* second = h.screen.optionFields().at(1);
    h.screen.moveOption(0, 2);
    EXPECT_EQ(h.screen.optionFields().at(0), second);
    EXPECT_EQ(h.screen.optionFields().at(1), first);
    EXPECT_EQ(h.screen.filledOptions().mid(0, 2), (QStringList{"b", "a"}));
}

TEST(CreatePollScreen, EmojiGoesOverTheSelection)
{
    CreatePollHarness h;
    AppInput* field = h.screen.optionFields().at(0);
    field->setText(QStringLiteral("I like tea"));
    auto* line = qobject_cast<QLineEdit*>(field->editor());
    ASSERT_TRUE(line);
    line->setSelection(7, 3);
    h.screen.insertEmoji(field, QStringLiteral("☕"));
    EXPECT_EQ(field->text(), QStringLiteral("I like ☕"));
    EXPECT_EQ(line->cursorPosition(), 8);
}

TEST(NativeEmojiSheet, HoldsTheFixedEmojisInOrderOnAGridOfAtMost48)
{
    const QStringList& emojis = nativeSheetEmojis();
    ASSERT_EQ(emojis.size(), 167);
    EXPECT_EQ(emojis.first(), QStringLiteral("😀"));
    EXPECT_EQ(emojis.last(), QStringLiteral("📍"));
    int withSelector = 0;
    for (const QString& emoji : emojis) {
        if (emoji.endsWith(QChar(0xFE0F)))
            ++withSelector;
    }
    EXPECT_EQ(withSelector, 8);
    EXPECT_EQ(emojis.at(33), QStringLiteral("☹️"));

    NativeEmojiGrid grid;
    grid.resize(390, grid.heightForWidth(390));
    const int narrow = grid.columns();
    EXPECT_LE(grid.tileRect(0).width(), NativeEmojiGrid::kMaxTile);
    grid.resize(900, grid.heightForWidth(900));
    EXPECT_GT(grid.columns(), narrow);
    EXPECT_LE(grid.tileRect(0).width(), NativeEmojiGrid::kMaxTile);
    EXPECT_EQ(grid.indexAt(grid.tileRect(166).center()), 166);
}

TEST(MacOsWindowButtonsInset, ClearsTheButtonsOnlyWhileTheyTakeRoom)
{
    WindowCornerWidth::instance().setValue(76);
    MacOsWindowButtonsInset inset(new QWidget);
    EXPECT_EQ(inset.topInset(), 28);
    EXPECT_EQ(inset.layout()->contentsMargins().top(), 28);
    WindowCornerWidth::instance().setValue(0);
    EXPECT_EQ(inset.layout()->contentsMargins().top(), 0);
    WindowCornerWidth::instance().resetForTesting();
}

} // namespace tolvik

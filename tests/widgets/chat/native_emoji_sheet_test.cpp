#include "widgets/chat/actions/native_emoji_sheet.h"

#include "support/ui/snack_window.h"
#include "support/wait_for_task.h"
#include "utils/prefs/preferences.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/sheet_grab_handle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace tolvik {
namespace {

class EmojiSheetTest : public ::testing::Test
{
protected:
    void SetUp() override { Preferences::resetForTesting(); }
    void TearDown() override { Preferences::resetForTesting(); }

    static std::unique_ptr<NativeEmojiSheet> shownSheet()
    {
        auto sheet = std::make_unique<NativeEmojiSheet>();
        sheet->resize(480, 320);
        sheet->QWidget::show();
        QApplication::processEvents();
        return sheet;
    }
    static QLabel* nothingLabel(NativeEmojiSheet& sheet)
    {
        return sheet.findChild<QLabel*>(QStringLiteral("emojiNothingFound"));
    }
};

TEST_F(EmojiSheetTest, SearchAndCategoriesChooseWhatTheGridShows)
{
    auto sheet = shownSheet();
    EXPECT_EQ(NativeEmojiSheet::categoryKeys().first(), QStringLiteral("recent"));
    EXPECT_FALSE(sheet->categoryButton(QStringLiteral("recent"))->isVisible()) << "nothing used yet";
    EXPECT_EQ(sheet->category(), QStringLiteral("smileys"));
    EXPECT_EQ(sheet->grid()->emojis().first(), QStringLiteral("😀"));

    // Every chooser emoji sits in exactly one category.
    QStringList all;
    for (const QString& key : NativeEmojiSheet::categoryKeys()) {
        if (key != QLatin1String("recent"))
            all += NativeEmojiSheet::categoryEmojis(key);
    }
    EXPECT_EQ(all, nativeSheetEmojis());

    sheet->searchField()->setText(QStringLiteral("broken heart"));
    EXPECT_EQ(sheet->grid()->emojis(), QStringList{QStringLiteral("💔")});
    EXPECT_FALSE(nothingLabel(*sheet)->isVisible());
    sheet->searchField()->setText(QStringLiteral("zebra"));
    EXPECT_TRUE(sheet->grid()->emojis().isEmpty());
    EXPECT_TRUE(nothingLabel(*sheet)->isVisible());

    // A category tab leaves the search.
    QTest::mouseClick(sheet->categoryButton(QStringLiteral("people")), Qt::LeftButton);
    EXPECT_TRUE(sheet->searchField()->text().isEmpty());
    EXPECT_EQ(sheet->category(), QStringLiteral("people"));
    EXPECT_EQ(sheet->grid()->emojis().first(), QStringLiteral("👍"));
    EXPECT_FALSE(nothingLabel(*sheet)->isVisible());
}

TEST_F(EmojiSheetTest, AChoiceComesInTheSkinToneAndIsOfferedFirstNextTime)
{
    {
        auto sheet = shownSheet();
        sheet->setCategory(QStringLiteral("people"));
        QTest::mouseClick(sheet->findChild<QToolButton*>(QStringLiteral("emojiSkinTone3")), Qt::LeftButton);
        EXPECT_EQ(sheet->skinTone(), 3);
        QSignalSpy picked(sheet.get(), &NativeEmojiSheet::picked);
        NativeEmojiGrid* grid = sheet->grid();
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->tileRect(0).center().toPoint());
        ASSERT_EQ(picked.size(), 1);
        EXPECT_EQ(picked.first().first().toString(), QStringLiteral("👍🏽"));
        // Faces take no tone.
        sheet->setCategory(QStringLiteral("smileys"));
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->tileRect(1).center().toPoint());
        ASSERT_EQ(picked.size(), 2);
        EXPECT_EQ(picked.last().first().toString(), QStringLiteral("😃"));
    }
    // Remembered without the tone, newest first.
    EXPECT_EQ(NativeEmojiSheet::recentEmojis(), (QStringList{QStringLiteral("😃"), QStringLiteral("👍")}));

    auto again = shownSheet();
    EXPECT_TRUE(again->categoryButton(QStringLiteral("recent"))->isVisible());
    EXPECT_EQ(again->category(), QStringLiteral("recent"));
    EXPECT_EQ(again->skinTone(), 3);
    EXPECT_EQ(again->grid()->emojis(), (QStringList{QStringLiteral("😃"), QStringLiteral("👍")}));
    EXPECT_EQ(again->grid()->shownAt(1), QStringLiteral("👍🏽"));
}

TEST_F(EmojiSheetTest, AGivenHeightWinsOverTheContent)
{
    NativeEmojiSheet sheet;
    EXPECT_GT(sheet.sizeHint().height(), 0);
    sheet.setSheetHeight(320);
    EXPECT_EQ(sheet.sizeHint().height(), 320);
    EXPECT_FALSE(sheet.hasHeightForWidth());
}

TEST_F(EmojiSheetTest, ADialogOnDesktopWidthsASheetOf42PercentWithAHandleOnNarrowOnes)
{
    struct Case
    {
        int width;
        bool sheet;
    };
    for (const Case c : {Case{1440, false}, Case{768, false}, Case{600, true}}) {
        test::SnackWindow window(c.width, 800);
        QCoro::Task<std::optional<QString>> shown = NativeEmojiSheet::show(&window.window);
        QApplication::processEvents();
        QList<PanelRoute*> routes = PanelRoute::openRoutes(&window.window);
        ASSERT_EQ(routes.size(), 1);
        auto* panel = qobject_cast<AdaptivePanel*>(routes.first()->content());
        ASSERT_NE(panel, nullptr);
        auto* sheet = panel->findChild<NativeEmojiSheet*>();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(panel->isSheetForm(), c.sheet) << c.width;
        EXPECT_EQ(panel->handle()->isVisible(), c.sheet) << c.width;
        EXPECT_EQ(sheet->height(), 336) << c.width; // 42 % of 800
        EXPECT_EQ(panel->width() == c.width, c.sheet) << c.width;
        // A tap on a tile still answers with its emoji.
        NativeEmojiGrid* grid = sheet->grid();
        const QString first = grid->shownAt(0);
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->tileRect(0).center().toPoint());
        EXPECT_EQ(test::waitForTask(std::move(shown)), std::optional<QString>(first)) << c.width;
    }
}

} // namespace
} // namespace tolvik

#include "widgets/chat_list/chat_lens_controls.h"

#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/common/overlay_host.h"
#include "widgets/ui/controls/app_button.h"

#include "support/pump_until.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace tolvik {
namespace {

TEST(ChatLensControlsTest, LensPillsCarryTheirBadgeToneAndSpokenCount)
{
    ChatLensCounts counts;
    counts.missedCalls = 2;
    counts.upcomingMeetings = 3;
    std::optional<ChatLensBadge> calls = chatLensBadge(ChatListLens::calls, counts);
    ASSERT_TRUE(calls);
    EXPECT_EQ(calls->count, 2);
    EXPECT_EQ(calls->tone, NavBadgeTone::alert);
    FilterPill pill = chatLensPill(ChatListLens::calls, counts);
    EXPECT_EQ(pill.semanticLabel, QStringLiteral("Calls, 2 missed"));
    delete pill.trailing;

    counts.missedCalls = 0;
    calls = chatLensBadge(ChatListLens::calls, counts);
    EXPECT_EQ(calls->count, 3);
    EXPECT_EQ(calls->tone, NavBadgeTone::call);
    pill = chatLensPill(ChatListLens::calls, counts);
    EXPECT_EQ(pill.semanticLabel, QStringLiteral("Calls, 3 upcoming"));
    delete pill.trailing;

    // Neither: no badge at all.
    counts.upcomingMeetings = 0;
    pill = chatLensPill(ChatListLens::calls, counts);
    EXPECT_EQ(pill.trailing, nullptr);
    EXPECT_TRUE(pill.semanticLabel.isEmpty());

    counts.mail = 12;
    pill = chatLensPill(ChatListLens::mail, counts);
    ASSERT_NE(pill.trailing, nullptr);
    EXPECT_EQ(static_cast<NavBadge*>(pill.trailing)->text(), QStringLiteral("9+"));
    EXPECT_EQ(pill.semanticLabel, QStringLiteral("Mail, 12 unread"));
    delete pill.trailing;

    // Archived shows its count as the pill's own; Chats and Inbox carry nothing.
    counts.archived = 4;
    pill = chatLensPill(ChatListLens::archived, counts);
    EXPECT_EQ(pill.count, 4);
    EXPECT_EQ(pill.trailing, nullptr);
    EXPECT_FALSE(chatLensBadge(ChatListLens::inbox, counts));
}

TEST(ChatLensControlsTest, LensRowShowsTheLensesItIsGivenAndTellsATappedOne)
{
    QWidget window;
    window.resize(600, 80);
    auto* row = new ChatListLensRow(ChatListLens::inbox, &window);
    QSignalSpy chosen(row, &ChatListLensRow::lensChosen);
    ChatLensCounts counts;
    counts.mail = 4;
    row->setLenses({ChatListLens::inbox, ChatListLens::calls, ChatListLens::archived}, counts);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(row->lenses(), (QList<ChatListLens>{ChatListLens::inbox, ChatListLens::calls, ChatListLens::archived}));
    EXPECT_EQ(row->pills()->selectedIndex(), 0);
    EXPECT_EQ(row->counts().mail, 4);

    // The same lenses and counts again keep the pills that are there.
    QWidget* cell = row->pills()->pillCell(1);
    ASSERT_NE(cell, nullptr);
    row->setLenses({ChatListLens::inbox, ChatListLens::calls, ChatListLens::archived}, counts);
    EXPECT_EQ(row->pills()->pillCell(1), cell);

    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.at(0).at(0).value<ChatListLens>(), ChatListLens::calls);
    // Tapping does not move the selection: the shown lens is the caller's to set.
    EXPECT_EQ(row->pills()->selectedIndex(), 0);
    row->setShown(ChatListLens::calls);
    EXPECT_EQ(row->pills()->selectedIndex(), 1);

    counts.mail = 0;
    row->setLenses({ChatListLens::inbox, ChatListLens::calls}, counts);
    EXPECT_EQ(row->lenses(), (QList<ChatListLens>{ChatListLens::inbox, ChatListLens::calls}));
    EXPECT_EQ(row->pills()->selectedIndex(), 1);
}

TEST(ChatLensControlsTest, ChoosingTheCurrentFilterAgainClearsIt)
{
    std::optional<std::optional<ChatListFilter>> handed;
    QWidget window;
    window.resize(900, 700);
    new OverlayHost(&window);
    auto* button = new ChatListFilterButton(ChatListFilter::unread, &window);
    QObject::connect(button, &ChatListFilterButton::filterChosen,
                     [&handed](std::optional<ChatListFilter> next) { handed = next; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(button->icon()->accessibleName(), QStringLiteral("Filter chats: Unread"));
    button->menu()->open();
    ASSERT_TRUE(test::pumpUntil([&] { return button->menu()->isOpen(); }));
    QStringList labels;
    MenuRow* unread = nullptr;
    MenuRow* people = nullptr;
    for (QWidget* row : button->menu()->rows()) {
        if (auto* label = qobject_cast<MenuLabel*>(row))
            labels << label->text();
        if (auto* option = qobject_cast<MenuRow*>(row)) {
            labels << option->label();
            if (option->label() == QLatin1String("Unread"))
                unread = option;
            if (option->label() == QLatin1String("People"))
                people = option;
        }
    }
    EXPECT_EQ(labels, (QStringList{"Status", "Unread", "Mentions", "From", "People", "Groups", "Email", "Apps"}));
    ASSERT_TRUE(unread && people);
    EXPECT_TRUE(unread->isSelected());
    EXPECT_FALSE(unread->trailing().isNone());
    EXPECT_FALSE(people->isSelected());

    Q_EMIT unread->tapped();
    ASSERT_TRUE(handed.has_value());
    EXPECT_EQ(*handed, std::nullopt);
    EXPECT_FALSE(button->menu()->isOpen());

    button->setCurrent(std::nullopt);
    EXPECT_EQ(button->icon()->accessibleName(), QStringLiteral("Filter chats"));
    EXPECT_EQ(chatListFilterChoice(std::nullopt, ChatListFilter::people), ChatListFilter::people);
}

} // namespace
} // namespace tolvik

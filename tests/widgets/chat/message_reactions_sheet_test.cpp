#include "widgets/chat/actions/message_reactions_sheet.h"

#include "widgets/common/keyed_list.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/sheet_grab_handle.h"
#include "widgets/people/person_name.h"

#include "support/pump_until.h"
#include "support/ui/snack_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

namespace tolvik {
namespace {

ChatParticipant reactionsTestMember(const char* id, const char* name)
{
    ChatParticipant p;
    p.id = QString::fromLatin1(id);
    p.name = QString::fromLatin1(name);
    return p;
}

QStringList reactionsTestRows(const MessageReactionsSheet& sheet)
{
    QStringList out;
    for (const ReactionSheetEntry& e : sheet.shownEntries())
        out << e.userId + QLatin1Char(':') + e.emoji;
    return out;
}

QWidget* reactionsTestChip(const MessageReactionsSheet& sheet, const QString& key)
{
    return sheet.findChild<QWidget*>(QStringLiteral("reactionsChip:") + key);
}

TEST(MessageReactionsSheetRules, EntriesPutTheViewersOwnFirstAndTheTitleCounts)
{
    MessageReactions reactions;
    reactions.insert(QStringLiteral("👍"), {QStringLiteral("ann"), QStringLiteral("me"), QStringLiteral("bob")});
    reactions.insert(QStringLiteral("🎉"), {QStringLiteral("me")});
    const QList<ReactionSheetEntry> entries = reactionSheetEntries(reactions, QStringLiteral("me"));
    ASSERT_EQ(entries.size(), 4);
    // Both own rows first, in emoji order; the others keep theirs.
    EXPECT_EQ(entries[0].userId, QStringLiteral("me"));
    EXPECT_EQ(entries[1].userId, QStringLiteral("me"));
    EXPECT_NE(entries[0].emoji, entries[1].emoji);
    EXPECT_EQ(entries[2], (ReactionSheetEntry{QStringLiteral("ann"), QStringLiteral("👍")}));
    EXPECT_EQ(entries[3], (ReactionSheetEntry{QStringLiteral("bob"), QStringLiteral("👍")}));
    // Without a viewer nothing moves: emoji order, then each emoji's own order.
    EXPECT_EQ(reactionSheetEntries(reactions, std::nullopt),
              (QList<ReactionSheetEntry>{{QStringLiteral("me"), QStringLiteral("🎉")},
                                         {QStringLiteral("ann"), QStringLiteral("👍")},
                                         {QStringLiteral("me"), QStringLiteral("👍")},
                                         {QStringLiteral("bob"), QStringLiteral("👍")}}));

    const struct
    {
        qsizetype count;
        const char* title;
    } titles[] = {{0, "0 reactions"}, {1, "1 reaction"}, {2, "2 reactions"}, {11, "11 reactions"}};
    for (const auto& t : titles)
        EXPECT_EQ(reactionSheetTitle(t.count), QString::fromLatin1(t.title)) << t.count;
}

TEST(MessageReactionsSheetTest, RemovingTheFilteredOwnReactionDropsItsChipAndShowsAllAgain)
{
    MessageReactionsSheetInputs in;
    in.reactions.insert(QStringLiteral("👍"), {QStringLiteral("ann"), QStringLiteral("me")});
    in.reactions.insert(QStringLiteral("🎉"), {QStringLiteral("me")});
    in.participants = {reactionsTestMember("ann", "Ann"), reactionsTestMember("me", "Mo")};
    in.currentUserId = QStringLiteral("me");
    QStringList removed;
    MessageReactionsSheet sheet(in);
    QObject::connect(&sheet, &MessageReactionsSheet::ownReactionRemoved,
                     [&removed](const QString& emoji) { removed << emoji; });
    sheet.resize(400, 500);
    static_cast<QWidget&>(sheet).show();
    EXPECT_EQ(sheet.title(), QStringLiteral("3 reactions"));
    EXPECT_EQ(sheet.findChildren<QLabel*>(QStringLiteral("reactionsRowHint")).size(), 2);

    // Filter to 🎉 through its chip, then tap the viewer's row there.
    QWidget* party = reactionsTestChip(sheet, QStringLiteral("🎉"));
    ASSERT_NE(party, nullptr);
    QTest::mouseClick(party, Qt::LeftButton);
    EXPECT_EQ(sheet.filter(), QStringLiteral("🎉"));
    EXPECT_EQ(reactionsTestRows(sheet), QStringList{QStringLiteral("me:🎉")});
    QWidget* own = sheet.findChild<QWidget*>(QStringLiteral("reactionsRow:me:🎉"));
    ASSERT_NE(own, nullptr);
    QTest::mouseClick(own, Qt::LeftButton);

    EXPECT_EQ(removed, QStringList{QStringLiteral("🎉")});
    EXPECT_EQ(sheet.filter(), std::nullopt);
    EXPECT_EQ(reactionsTestChip(sheet, QStringLiteral("🎉")), nullptr);
    EXPECT_EQ(reactionsTestRows(sheet), (QStringList{QStringLiteral("me:👍"), QStringLiteral("ann:👍")}));
    EXPECT_EQ(sheet.title(), QStringLiteral("2 reactions"));

    // Someone else's row does nothing on a tap.
    QTest::mouseClick(sheet.findChild<QWidget*>(QStringLiteral("reactionsRow:ann:👍")), Qt::LeftButton);
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(sheet.reactions().value(QStringLiteral("👍")).size(), 2);
}

TEST(MessageReactionsSheetTest, AThousandReactorsBuildAScreenfulAndTakingOneBackKeepsTheOtherRows)
{
    MessageReactionsSheetInputs in;
    QStringList thumbs{QStringLiteral("me")};
    for (int i = 0; i < 1000; ++i)
        thumbs << QStringLiteral("u%1").arg(i);
    in.reactions.insert(QStringLiteral("👍"), thumbs);
    in.reactions.insert(QStringLiteral("🎉"), {QStringLiteral("me"), QStringLiteral("u1")});
    in.currentUserId = QStringLiteral("me");
    MessageReactionsSheet sheet(in);
    sheet.resize(400, 500);
    static_cast<QWidget&>(sheet).show();
    test::drainEvents();
    KeyedList* list = sheet.list();
    EXPECT_EQ(sheet.title(), QStringLiteral("1003 reactions"));
    EXPECT_LE(list->liveRowCount(), (list->viewport()->height() + 2 * list->overscan()) / 40 + 4);
    EXPECT_LT(list->createdRowCount(), 40);
    EXPECT_EQ(sheet.findChild<QWidget*>(QStringLiteral("reactionsRow:u999:👍")), nullptr);

    // Taking back the viewer's 🎉: its row goes, the rows that stay keep their widgets unbound.
    QHash<QString, QWidget*> before;
    for (const QString& key : list->liveKeys())
        before.insert(key, list->rowForKey(key));
    const int binds = sheet.bindCount();
    QTest::mouseClick(sheet.findChild<QWidget*>(QStringLiteral("reactionsRow:me:🎉")), Qt::LeftButton);
    EXPECT_FALSE(list->contains(QStringLiteral("me:🎉")));
    EXPECT_LE(sheet.bindCount(), binds + 2) << "only rows coming into view are bound";
    for (const QString& key : list->liveKeys()) {
        if (before.contains(key))
            EXPECT_EQ(list->rowForKey(key), before.value(key)) << key.toStdString();
    }

    // A reactor far down shows on a recycled row with their own name.
    list->scrollToKey(QStringLiteral("u900:👍"));
    QWidget* far = sheet.findChild<QWidget*>(QStringLiteral("reactionsRow:u900:👍"));
    ASSERT_NE(far, nullptr);
    EXPECT_TRUE(far->findChildren<QLabel*>(QStringLiteral("reactionsRowHint")).isEmpty());
    EXPECT_LT(list->createdRowCount(), 60);
}

TEST(MessageReactionsSheetTest, NamesComeFromTheRosterAndOwnRowsReadYou)
{
    MessageReactionsSheetInputs in;
    in.reactions.insert(QStringLiteral("👍"), {QStringLiteral("gone"), QStringLiteral("me")});
    in.participants = {reactionsTestMember("me", "Mo")};
    in.currentUserId = QStringLiteral("me");
    MessageReactionsSheet sheet(in);
    auto nameOf = [&sheet](const QString& row) {
        auto* view = sheet.findChild<QWidget*>(row)->findChild<PersonName*>(QStringLiteral("reactionsRowName"));
        return view ? view->text() : QString();
    };
    EXPECT_EQ(nameOf(QStringLiteral("reactionsRow:gone:👍")), QStringLiteral("Unknown"));
    EXPECT_EQ(nameOf(QStringLiteral("reactionsRow:me:👍")), QStringLiteral("You"));

    // Without a viewer there are no own rows, and a removal asked anyway does nothing.
    in.currentUserId.reset();
    int calls = 0;
    MessageReactionsSheet anonymous(in);
    QObject::connect(&anonymous, &MessageReactionsSheet::ownReactionRemoved, [&calls](const QString&) { ++calls; });
    EXPECT_TRUE(anonymous.findChildren<QLabel*>(QStringLiteral("reactionsRowHint")).isEmpty());
    anonymous.removeOwn(QStringLiteral("👍"));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(anonymous.reactions(), in.reactions);
}

TEST(MessageReactionsSheetTest, TakingBackTheLastReactionClosesTheSheet)
{
    test::SnackWindow window;
    MessageReactionsSheetInputs in;
    in.reactions.insert(QStringLiteral("👍"), {QStringLiteral("me")});
    in.currentUserId = QStringLiteral("me");
    QStringList removed;
    QPointer<PanelRoute> route = MessageReactionsSheet::show(&window.window, in);
    ASSERT_TRUE(route);
    auto* sheet = route->content()->findChild<MessageReactionsSheet*>();
    ASSERT_NE(sheet, nullptr);
    QObject::connect(sheet, &MessageReactionsSheet::ownReactionRemoved,
                     [&removed](const QString& emoji) { removed << emoji; });
    EXPECT_EQ(sheet->title(), QStringLiteral("1 reaction"));
    sheet->removeOwn(QStringLiteral("👍"));
    EXPECT_EQ(removed, QStringList{QStringLiteral("👍")});
    EXPECT_TRUE(test::pumpUntil([&] { return route.isNull() || route->isFinished(); }, 2000));
}

TEST(MessageReactionsSheetTest, ADialogOnDesktopWidthsAHalfHeightHandledSheetOnNarrowOnes)
{
    struct Case
    {
        int width;
        bool sheet;
    };
    for (const Case c : {Case{1440, false}, Case{768, false}, Case{600, true}}) {
        test::SnackWindow window(c.width, 900);
        MessageReactionsSheetInputs in;
        in.reactions.insert(QStringLiteral("👍"), {QStringLiteral("me"), QStringLiteral("ann")});
        in.currentUserId = QStringLiteral("me");
        QPointer<PanelRoute> route = MessageReactionsSheet::show(&window.window, in);
        ASSERT_TRUE(route);
        test::pumpUntil([] { return false; }, 50);
        auto* panel = qobject_cast<AdaptivePanel*>(route->content());
        ASSERT_NE(panel, nullptr);
        auto* sheet = panel->findChild<MessageReactionsSheet*>();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(panel->isSheetForm(), c.sheet) << c.width;
        EXPECT_EQ(panel->handle()->isVisible(), c.sheet) << c.width;
        // Title, chips and rows start on the panel's own inset.
        const int inset = c.sheet ? 16 : 24;
        auto* title = sheet->findChild<QLabel*>(QStringLiteral("reactionsSheetTitle"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->mapTo(panel, QPoint()).x(), inset) << c.width;
        auto* all = sheet->findChild<QWidget*>(QStringLiteral("reactionsChip:All"));
        ASSERT_NE(all, nullptr);
        EXPECT_EQ(all->mapTo(panel, QPoint()).x(), inset) << c.width;
        if (c.sheet) {
            EXPECT_EQ(panel->width(), c.width);
            EXPECT_GE(panel->height(), 450 - 1);
        } else {
            EXPECT_LT(panel->width(), 600) << c.width;
            EXPECT_GT(panel->geometry().top(), 0) << c.width;
        }
        route->dismiss();
        test::pumpUntil([] { return false; }, 20);
    }
}

} // namespace
} // namespace tolvik

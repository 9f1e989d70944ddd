#include "widgets/chat/composer/mentions_overlay.h"

#include "widgets/common/keyed_list.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <memory>

namespace tolvik::test {
namespace {

ChatParticipant overlayTestPerson(const QString& id, const QString& name)
{
    ChatParticipant person;
    person.id = id;
    person.name = name;
    return person;
}

class MentionsOverlayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(800, 600);
        anchor = new QWidget(&window);
        anchor->setGeometry(20, 500, 600, 60);
        window.show();
        picker = std::make_unique<MentionsOverlay>();
        QObject::connect(picker.get(), &MentionsOverlay::participantChosen,
                         [this](const ChatParticipant& p) { chosen.append(p.name); });
        QObject::connect(picker.get(), &MentionsOverlay::broadcastChosen,
                         [this](BroadcastMention b) { chosen.append(broadcastMentionName(b)); });
        MentionPickerInputs in;
        in.participants = {overlayTestPerson(QStringLiteral("u1"), QStringLiteral("Ann Lee")),
                           overlayTestPerson(QStringLiteral("u2"), QStringLiteral("Bo"))};
        in.broadcastAllowed = true;
        picker->setInputs(in);
        picker->followField(anchor);
    }

    bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), repeat);
        return handleMentionPickerKey(event, picker.get(), [this] { ++closes; });
    }

    QWidget window;
    QWidget* anchor = nullptr;
    std::unique_ptr<MentionsOverlay> picker;
    QStringList chosen;
    int closes = 0;
};

TEST_F(MentionsOverlayTest, KeysMoveWithinSelectableRowsAndConfirm)
{
    // People: Ann Lee, Bo, everyone, here; the heading is never counted.
    ASSERT_EQ(picker->selectableCount(), 4);
    EXPECT_FALSE(picker->rows().first().selectable);
    EXPECT_FALSE(picker->rows().first().highlighted);
    EXPECT_TRUE(press(Qt::Key_Up));
    EXPECT_EQ(picker->highlightedIndex(), 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(press(Qt::Key_Down));
    // Down on the last row keeps it.
    EXPECT_EQ(picker->highlightedIndex(), 3);
    EXPECT_TRUE(picker->rows().last().highlighted);
    EXPECT_TRUE(press(Qt::Key_Tab));
    EXPECT_EQ(chosen, QStringList{QStringLiteral("here")});

    EXPECT_TRUE(press(Qt::Key_Up));
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_EQ(chosen.last(), QStringLiteral("everyone"));

    // Shift+Enter, repeats and other keys go on to the field.
    EXPECT_FALSE(press(Qt::Key_Return, Qt::ShiftModifier));
    EXPECT_FALSE(press(Qt::Key_Down, Qt::NoModifier, true));
    EXPECT_FALSE(press(Qt::Key_A));
    EXPECT_EQ(picker->highlightedIndex(), 2);
    EXPECT_EQ(chosen.size(), 2);

    EXPECT_TRUE(press(Qt::Key_Escape));
    EXPECT_EQ(closes, 1);
}

TEST_F(MentionsOverlayTest, PeopleOutsideTheRoomAreOfferedOnlyToAHostThatTakesThem)
{
    SearchResult newcomer;
    newcomer.entityId = QStringLiteral("u-new");
    newcomer.title = QStringLiteral("Newcomer");
    newcomer.rawType = QStringLiteral("human");
    SearchResultActor actor;
    actor.id = newcomer.entityId;
    actor.kind = QStringLiteral("human");
    actor.seatable = true;
    newcomer.actor = actor;
    MentionPickerInputs in = picker->inputs();
    in.query = QStringLiteral("new");
    in.searchResults = QList<SearchResult>{newcomer};
    in.nonMembersAllowed = true;

    const auto labels = [this] {
        QStringList shown;
        for (const MentionRow& row : picker->rows())
            shown.append(row.label);
        return shown;
    };
    picker->setInputs(in);
    EXPECT_FALSE(labels().contains(QStringLiteral("Newcomer"))) << "the host did not say it seats newcomers";

    QStringList outside;
    QObject::connect(picker.get(), &MentionsOverlay::nonMemberChosen,
                     [&outside](const ChatParticipant& p) { outside.append(p.id); });
    picker->setNonMembersOffered(true);
    picker->setInputs(in);
    ASSERT_TRUE(labels().contains(QStringLiteral("Newcomer")));
    ASSERT_TRUE(picker->confirmSelection());
    EXPECT_EQ(outside, QStringList{QStringLiteral("u-new")});
    EXPECT_TRUE(chosen.isEmpty()) << "a newcomer is not told as a member";
}

TEST_F(MentionsOverlayTest, TheHighlightSurvivesANarrowerList)
{
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    MentionPickerInputs narrow = picker->inputs();
    narrow.query = QStringLiteral("bo");
    picker->setInputs(narrow);
    // Drawn on the only row there is, confirming it picks that row.
    ASSERT_EQ(picker->selectableCount(), 1);
    EXPECT_TRUE(picker->rows().last().highlighted);
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_EQ(chosen, QStringList{QStringLiteral("Bo")});
    narrow.query.clear();
    picker->setInputs(narrow);
    EXPECT_EQ(picker->highlightedIndex(), 2);
}

TEST_F(MentionsOverlayTest, CardSitsOnTheFieldAndNeedsSixtyFourPoints)
{
    ASSERT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->width(), MentionsOverlay::kDesktopWidth);
    EXPECT_EQ(picker->geometry().bottom() + 1, 500);
    EXPECT_EQ(picker->x(), 20);

    anchor->move(20, 70); // 58 points left above it
    QApplication::processEvents();
    EXPECT_FALSE(picker->isVisible());
    anchor->move(20, 80);
    QApplication::processEvents();
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->y(), 12);

    // A phone: below a 56-point top bar, 4 points over the field, from 8 points in to its right edge.
    MentionPickerInputs phone = picker->inputs();
    phone.phoneLayout = true;
    picker->setInputs(phone);
    anchor->move(20, 500);
    QApplication::processEvents();
    ASSERT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->geometry().bottom() + 1, 496);
    EXPECT_EQ(picker->x(), 8);
    EXPECT_EQ(picker->width(), 612);
    EXPECT_LE(picker->height(), MentionsOverlay::kPhoneMaxHeight);
    anchor->move(20, 127); // 59 points between the bar and the field
    QApplication::processEvents();
    EXPECT_FALSE(picker->isVisible());

    // Nothing to offer: no card at all.
    MentionPickerInputs none = picker->inputs();
    none.query = QStringLiteral("zzz");
    picker->setInputs(none);
    EXPECT_FALSE(picker->hasRows());
    EXPECT_FALSE(picker->isVisible());
}

TEST_F(MentionsOverlayTest, ClickingARowChoosesIt)
{
    QWidget* bo = nullptr;
    for (QWidget* row : picker->findChildren<QWidget*>(QStringLiteral("mentionRow")))
        if (row->accessibleName() == QStringLiteral("Bo"))
            bo = row;
    ASSERT_NE(bo, nullptr);
    QTest::mouseClick(bo, Qt::LeftButton);
    EXPECT_EQ(chosen, QStringList{QStringLiteral("Bo")});
}

TEST_F(MentionsOverlayTest, AThousandMembersBuildAScreenfulOfRowsAndTheKeysReachTheLast)
{
    MentionPickerInputs many;
    for (int i = 0; i < 1000; ++i)
        many.participants << overlayTestPerson(QStringLiteral("m%1").arg(i), QStringLiteral("Member %1").arg(i, 4, 10, QLatin1Char('0')));
    picker->setInputs(many);
    ASSERT_EQ(picker->selectableCount(), 1000);
    KeyedList* list = picker->list();
    EXPECT_LE(picker->height(), MentionsOverlay::kDesktopMaxHeight);
    EXPECT_LE(list->liveRowCount(), (list->viewport()->height() + 2 * list->overscan()) / 40 + 4);
    EXPECT_LT(list->createdRowCount(), 40);

    // One member renamed: only that row is bound again.
    const int binds = picker->bindCount();
    many.participants[1].name = QStringLiteral("Renamed");
    picker->setInputs(many);
    EXPECT_EQ(picker->bindCount(), binds + 1);
    QWidget* renamed = picker->rowWidget(2); // after the heading
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->accessibleName(), QStringLiteral("Renamed"));

    // The keys walk to the last member: its row comes into view highlighted, and Enter picks it.
    for (int i = 0; i < 1100; ++i)
        press(Qt::Key_Down);
    EXPECT_EQ(picker->highlightedIndex(), 999);
    QWidget* last = picker->rowWidget(int(picker->rows().size()) - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(list->visibleKeys().contains(list->keyForRow(last)));
    EXPECT_LT(list->createdRowCount(), 60);
    EXPECT_TRUE(press(Qt::Key_Return));
    EXPECT_EQ(chosen, QStringList{QStringLiteral("Member 0999")});

    // Up brings the first back, and a click on a recycled row picks that row.
    for (int i = 0; i < 1100; ++i)
        press(Qt::Key_Up);
    QWidget* first = picker->rowWidget(1);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(list->visibleKeys().contains(list->keyForRow(first)));
    QWidget* third = picker->rowWidget(3);
    ASSERT_NE(third, nullptr);
    QTest::mouseClick(third, Qt::LeftButton);
    EXPECT_EQ(chosen.last(), QStringLiteral("Member 0002"));
}

} // namespace
} // namespace tolvik::test

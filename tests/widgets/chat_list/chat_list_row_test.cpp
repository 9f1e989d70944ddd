#include "widgets/chat_list/chat_list_row.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/chat_list/chat_list_colors.h"

#include "support/pump_until.h"
#include "support/release_gate.h"
#include "support/wait_for_task.h"

#include <gtest/gtest.h>


#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <stdexcept>

namespace tolvik {
namespace {

ChatListRowConfig rowConfig(int unread, int mentions, bool pinned = false, bool muted = false)
{
    ChatListRowConfig config;
    config.title = QStringLiteral("Design");
    config.preview = QStringLiteral("see you");
    config.time = QStringLiteral("5m");
    config.unreadCount = unread;
    config.mentionCount = mentions;
    config.pinned = pinned;
    config.muted = muted;
    return config;
}

TEST(ChatListRowTest, BadgesMentionMarkAndTimeColourFollowTheCounts)
{
    struct Case
    {
        int unread;
        int mentions;
        bool pinned;
        bool muted;
        QStringList badges;
        bool mark;
        bool accentTime;
    };
    const QList<Case> cases = {
        {0, 0, false, false, {}, false, false},
        {99, 0, false, false, {QStringLiteral("99")}, false, true},
        {100, 0, false, false, {QStringLiteral("99+")}, false, true},
        {0, 3, false, false, {QStringLiteral("@3")}, true, false},
        {0, 150, false, false, {QStringLiteral("@150")}, true, false},
        {7, 2, true, true, {QStringLiteral("pin"), QStringLiteral("muted"), QStringLiteral("7"), QStringLiteral("@2")},
         true, true},
    };
    for (const Case& c : cases) {
        ChatListRow row(rowConfig(c.unread, c.mentions, c.pinned, c.muted));
        SCOPED_TRACE(c.badges.join(QLatin1Char(',')).toStdString());
        EXPECT_EQ(row.badges(), c.badges);
        EXPECT_EQ(row.showsMentionMark(), c.mark);
        EXPECT_EQ(row.timeColor(),
                  currentTokens().color(c.accentTime ? ColorRole::Accent : ColorRole::TextSecondary));
    }
}

TEST(ChatListRowTest, FillPutsActiveOverSelectedAndBlendsHoverOnTop)
{
    ChatListRowConfig picked = rowConfig(0, 0);
    picked.selected = true;
    ChatListRow selectedRow(picked);
    EXPECT_EQ(selectedRow.fill(), withOpacity(currentTokens().color(ColorRole::Accent), 0.10));

    ChatListRowConfig both = picked;
    both.active = true;
    ChatListRow activeRow(both);
    activeRow.resize(320, 72);
    activeRow.show();
    EXPECT_EQ(activeRow.fill(), chatListActiveFill());

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&activeRow, &enter);
    ASSERT_TRUE(activeRow.isHovered());
    const QColor hovered = activeRow.fill();
    EXPECT_NE(hovered, chatListActiveFill());
    // The hover colour sits on top: the blend is at least as opaque as the fill beneath.
    EXPECT_GE(hovered.alphaF(), chatListActiveFill().alphaF());

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&activeRow, &leave);
    EXPECT_EQ(activeRow.fill(), chatListActiveFill());

    ChatListRow plain(rowConfig(0, 0));
    EXPECT_EQ(plain.fill().alpha(), 0);
}

TEST(ChatListRowTest, TapRunsTheRowAndTheToggleAreaRunsOnlyTheToggle)
{
    int taps = 0;
    int toggles = 0;
    ChatListRowConfig config = rowConfig(0, 0);
    auto* toggle = new QWidget;
    toggle->setFixedSize(20, 20);
    config.threadToggle = toggle;
    ChatListRow row(std::move(config));
    QObject::connect(&row, &ChatListRow::tapped, [&] { ++taps; });
    QObject::connect(&row, &ChatListRow::threadToggleTapped, [&] { ++toggles; });
    row.resize(320, 72);
    row.show();
    ASSERT_NE(row.toggleArea(), nullptr);

    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(40, 36));
    EXPECT_EQ(taps, 1);
    QTest::mouseClick(row.toggleArea(), Qt::LeftButton, {}, QPoint(2, 36));
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(taps, 1);
}

TEST(ChatListRowTest, MenuKeepsTheRowLitUntilItClosesAndPassesFailuresOn)
{
    test::ReleaseGate gate;
    bool fail = false;
    QPoint shownAt;
    ChatListRowConfig config = rowConfig(0, 0);
    config.contextMenu = [&](QPoint at) -> QCoro::Task<void> {
        shownAt = at;
        co_await gate.wait();
        if (fail)
            throw std::runtime_error("menu failed");
    };
    ChatListRow row(std::move(config));
    row.resize(320, 72);
    row.show();

    QTest::mousePress(&row, Qt::RightButton, {}, QPoint(30, 30));
    EXPECT_TRUE(row.isMenuOpen());
    EXPECT_EQ(shownAt, row.mapToGlobal(QPoint(30, 30)));
    // QTest keeps pressed buttons for the whole program: let go, or later clicks elsewhere misread.
    QTest::mouseRelease(&row, Qt::RightButton, {}, QPoint(30, 30));
    // The pointer leaving does not unlight a row whose menu is on screen.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&row, &leave);
    EXPECT_NE(row.fill().alpha(), 0);
    gate.release();
    ASSERT_TRUE(test::pumpUntil([&] { return !row.isMenuOpen(); }));

    fail = true;
    auto task = row.openMenu(QPoint(1, 1));
    EXPECT_TRUE(row.isMenuOpen());
    gate.release();
    EXPECT_THROW(test::waitForTask(std::move(task)), std::runtime_error);
    EXPECT_FALSE(row.isMenuOpen());
}

TEST(ChatListRowTest, RightClickWithoutMenuAndRowGoneWhileMenuOpenChangeNothing)
{
    ChatListRow bare(rowConfig(0, 0));
    bare.resize(320, 72);
    bare.show();
    QTest::mousePress(&bare, Qt::RightButton, {}, QPoint(30, 30));
    EXPECT_FALSE(bare.isMenuOpen());
    QTest::mouseRelease(&bare, Qt::RightButton, {}, QPoint(30, 30));

    test::ReleaseGate gate;
    bool closed = false;
    ChatListRowConfig config = rowConfig(0, 0);
    config.contextMenu = [&](QPoint) -> QCoro::Task<void> {
        co_await gate.wait();
        closed = true;
    };
    auto* row = new ChatListRow(std::move(config));
    auto task = row->openMenu(QPoint(1, 1));
    delete row;
    gate.release();
    test::waitForTask(std::move(task));
    EXPECT_TRUE(closed);
}

TEST(ChatListRowTest, InitialAndAvatarImageFallback)
{
    EXPECT_EQ(chatListInitial(QString()), QStringLiteral("?"));
    EXPECT_EQ(chatListInitial(QStringLiteral("ana")), QStringLiteral("A"));

    ChatListAvatar avatar(ChatListAvatarConfig{std::nullopt, QStringLiteral("A"), false, false, std::nullopt});
    avatar.setImage(QImage()); // a photo that failed to load
    EXPECT_FALSE(avatar.showsImage());
    QImage photo(104, 104, QImage::Format_ARGB32);
    photo.fill(Qt::red);
    avatar.setImage(photo);
    EXPECT_TRUE(avatar.showsImage());
}

// Counts the paints a widget gets.
class RowPaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

TEST(ChatListRowTest, ANewConfigKeepsNamedChildrenDropsTheRestAndRepaintsOnlyOnChange)
{
    QWidget window;
    window.resize(360, 72);
    auto* leading = new QWidget;
    auto* trailing = new QWidget;
    auto* line = new QWidget;
    ChatListRowConfig config = rowConfig(0, 0);
    config.leading = leading;
    config.trailing = trailing;
    config.activityLine = line;
    auto* row = new ChatListRow(config, &window);
    row->setGeometry(0, 0, 360, 72);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    RowPaintCounter counter;
    row->installEventFilter(&counter);
    QCoreApplication::processEvents();
    counter.paints = 0;

    // The same inputs: nothing to lay out or paint.
    row->setConfig(config);
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);

    // A new time and count: a repaint, the children where they were.
    ChatListRowConfig next = config;
    next.time = QStringLiteral("now");
    next.unreadCount = 2;
    row->setConfig(next);
    ASSERT_TRUE(test::pumpUntil([&] { return counter.paints > 0; }));
    EXPECT_EQ(row->badges(), QStringList{QStringLiteral("2")});

    // A new trailing widget replaces the old one, which goes; the line, taken back by its owner, stays.
    const QPointer<QWidget> oldTrailing(trailing);
    QWidget owner;
    line->setParent(&owner);
    auto* newTrailing = new QWidget;
    next.trailing = newTrailing;
    next.activityLine = nullptr;
    row->setConfig(next);
    EXPECT_FALSE(oldTrailing);
    EXPECT_EQ(newTrailing->parentWidget(), row);
    EXPECT_TRUE(newTrailing->isVisible());
    EXPECT_EQ(leading->parentWidget(), row);
    EXPECT_TRUE(row->showsPreviewLine());
    EXPECT_EQ(line->parentWidget(), &owner) << "not deleted";
}

// What a row kept from its last paint never shows through a new config or width.
TEST(ChatListRowTest, AReconfiguredRowPaintsAsARowMadeWithThatConfig)
{
    ChatListRowConfig before = rowConfig(0, 0);
    before.preview = QStringLiteral("a short preview");
    ChatListRowConfig after = rowConfig(12, 3, true);
    after.title = QStringLiteral("A much longer title that has to be cut short");
    after.preview = QStringLiteral("another preview, long enough to be elided at this width");
    after.previewPrefix = QStringLiteral("Draft: ");
    after.tag = QStringLiteral("Ask");
    after.time = QStringLiteral("Yesterday");
    for (const int width : {360, 240}) {
        SCOPED_TRACE(width);
        // Shown: a hidden widget is sent a resize before each grab, which would hide a stale measure.
        QWidget window;
        window.resize(800, 200);
        auto* reusedRow = new ChatListRow(before, &window);
        ChatListRow& reused = *reusedRow;
        reused.setGeometry(0, 0, width, 72);
        auto* freshRow = new ChatListRow(after, &window);
        ChatListRow& fresh = *freshRow;
        fresh.setGeometry(0, 100, width, 72);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Wherever the pointer is, neither row is lit.
        for (QWidget* row : {static_cast<QWidget*>(reusedRow), static_cast<QWidget*>(freshRow)}) {
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(row, &leave);
        }
        ASSERT_FALSE(reused.isHovered() || fresh.isHovered());
        const QImage old = reused.grab().toImage();
        reused.setConfig(after);
        ASSERT_NE(old, fresh.grab().toImage()) << "the two configs look different";
        EXPECT_EQ(reused.grab().toImage(), fresh.grab().toImage());
        reused.resize(width - 80, 72);
        fresh.resize(width - 80, 72);
        EXPECT_EQ(reused.grab().toImage(), fresh.grab().toImage()) << "narrower";

        // Selected, then opened and left: the fill changes and the texts keep their measure.
        for (const auto& [selected, active] : {std::pair{true, false}, std::pair{true, true}, std::pair{false, false}}) {
            ChatListRowConfig lit = after;
            lit.selected = selected;
            lit.active = active;
            const QImage unlit = reused.grab().toImage();
            reused.setConfig(lit);
            fresh.setConfig(lit);
            auto* madeLit = new ChatListRow(lit, &window);
            madeLit->setGeometry(0, 200, width - 80, 72);
            madeLit->show();
            const QImage made = madeLit->grab().toImage();
            EXPECT_NE(unlit, made) << "the fill changes";
            EXPECT_EQ(reused.grab().toImage(), made) << "selected " << selected << ", active " << active;
            EXPECT_EQ(fresh.grab().toImage(), made);
            delete madeLit;
        }
    }
}

} // namespace
} // namespace tolvik

#include "widgets/media_viewer/album_viewer_dialog.h"

#include "core/theme/theme_fonts.h"
#include "models/chat/messages/chat_message.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "widgets/media_viewer/route_fade.h"
#include "widgets/panels/swipe_down_to_dismiss.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/motion/motion_mark.h"

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QRawFont>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

ChatMessage albumTestMessage(int n, const QString& sender = QStringLiteral("ada"), bool withFile = true)
{
    ChatMessage message;
    message.id = QStringLiteral("m%1").arg(n);
    message.roomId = QStringLiteral("r1");
    message.senderId = sender;
    message.senderName = sender == QStringLiteral("me") ? QStringLiteral("Me") : QStringLiteral("Ada");
    message.messageType = MessageType::image;
    if (withFile)
        message.fileUrl = QStringLiteral("https://storage.example/p%1.png").arg(n);
    message.fileName = QStringLiteral("p%1.png").arg(n);
    return message;
}

MediaImageBuilder albumTestBuilder()
{
    return [](const MediaImageRequest& request, QWidget* parent) -> QWidget* {
        auto* label = new QLabel(request.url, parent);
        label->setObjectName(QStringLiteral("albumTestPicture"));
        return label;
    };
}

// What the dialog's actions were called with, and whether selection was still on then.
// What the album asked for, as "<action> <ids>", from the moment it is watched.
struct AlbumCalls
{
    QStringList log;

    static QString nameOf(AlbumViewerAction action)
    {
        switch (action) {
        case AlbumViewerAction::download: return QStringLiteral("download");
        case AlbumViewerAction::forward: return QStringLiteral("forward");
        case AlbumViewerAction::reply: return QStringLiteral("reply");
        case AlbumViewerAction::toggleStar: return QStringLiteral("star");
        case AlbumViewerAction::react: return QStringLiteral("react");
        case AlbumViewerAction::info: return QStringLiteral("info");
        case AlbumViewerAction::deleteForMe: return QStringLiteral("delete_me");
        case AlbumViewerAction::deleteForEveryone: return QStringLiteral("delete_all");
        case AlbumViewerAction::forwardMessages: return QStringLiteral("forward_many");
        case AlbumViewerAction::downloadMessages: return QStringLiteral("download_many");
        case AlbumViewerAction::deleteMessagesForMe: return QStringLiteral("delete_many");
        }
        return {};
    }

    void watch(AlbumViewerDialog& dialog)
    {
        QObject::connect(&dialog, &AlbumViewerDialog::actionRequested,
                         [this](AlbumViewerAction action, const ChatMessage& m) {
                             log.append(QStringLiteral("%1 %2").arg(nameOf(action), m.id));
                         });
        QObject::connect(&dialog, &AlbumViewerDialog::messagesActionRequested,
                         [this](AlbumViewerAction action, const QList<ChatMessage>& ms) {
                             QStringList ids;
                             for (const ChatMessage& m : ms)
                                 ids.append(m.id);
                             log.append(QStringLiteral("%1 %2").arg(nameOf(action), ids.join(QLatin1Char(','))));
                         });
    }
};

const QList<AlbumViewerAction> kEveryAlbumAction = {
    AlbumViewerAction::download,        AlbumViewerAction::forward,          AlbumViewerAction::reply,
    AlbumViewerAction::toggleStar,      AlbumViewerAction::react,            AlbumViewerAction::info,
    AlbumViewerAction::deleteForMe,     AlbumViewerAction::deleteForEveryone, AlbumViewerAction::forwardMessages,
    AlbumViewerAction::downloadMessages, AlbumViewerAction::deleteMessagesForMe,
};

AlbumViewerInputs albumTestInputs(int count, int initial, const QString& ownerOfFirst = {})
{
    AlbumViewerInputs inputs;
    for (int i = 0; i < count; ++i)
        inputs.messages.append(albumTestMessage(i + 1, i == 0 && !ownerOfFirst.isEmpty() ? ownerOfFirst : QStringLiteral("ada")));
    inputs.initialIndex = initial;
    inputs.imageBuilder = albumTestBuilder();
    inputs.currentUserId = QStringLiteral("me");
    inputs.offered = kEveryAlbumAction;
    return inputs;
}

QStringList albumEntryLabels(const AlbumViewerDialog& dialog)
{
    QStringList labels;
    for (const AlbumMoreEntry& entry : dialog.moreMenuEntries())
        labels.append(entry.label);
    return labels;
}

TEST(AlbumViewerDialog, ShowsSenderPositionAndAFilmstripOfEveryImage)
{
    AlbumCalls calls;
    AlbumViewerDialog dialog(albumTestInputs(2, 0));
    calls.watch(dialog);
    EXPECT_EQ(dialog.barTexts(), (QStringList{QStringLiteral("Ada"), QStringLiteral("1 of 2")}));
    EXPECT_EQ(dialog.tiles().size(), 2);
    EXPECT_TRUE(dialog.tiles()[0]->isCurrent());

    dialog.goToIndex(1);
    EXPECT_EQ(dialog.barTexts(), (QStringList{QStringLiteral("Ada"), QStringLiteral("2 of 2")}));
    EXPECT_TRUE(dialog.tiles()[1]->isCurrent());
    EXPECT_FALSE(dialog.tiles()[0]->isCurrent());
    ASSERT_TRUE(dialog.barButton(QStringLiteral("Download")));
    dialog.barButton(QStringLiteral("Download"))->click();
    dialog.barButton(QStringLiteral("Forward"))->click();
    EXPECT_EQ(calls.log, (QStringList{QStringLiteral("download m2"), QStringLiteral("forward m2")}));
    // The bar's buttons draw the app's icons, not text symbols.
    for (const char* tip : {"Download", "Forward"}) {
        QToolButton* button = dialog.barButton(QString::fromLatin1(tip));
        EXPECT_TRUE(button->text().isEmpty()) << tip;
        auto* icon = button->findChild<GlyphLabel*>(QStringLiteral("albumButtonIcon"));
        ASSERT_NE(icon, nullptr) << tip;
        EXPECT_EQ(icon->color(), QColor(Qt::white)) << tip;
    }

    // Past the end it holds at the last image; a dialog of one has no filmstrip.
    AlbumViewerDialog past(albumTestInputs(3, 7));
    calls.watch(past);
    EXPECT_EQ(past.currentIndex(), 2);
    AlbumViewerDialog single(albumTestInputs(1, 0));
    calls.watch(single);
    EXPECT_EQ(single.filmstrip(), nullptr);
}

TEST(AlbumViewerDialog, OwnImagesOfferInfoAndDeleteForEveryoneAndTheStarFollowsTheStarredSet)
{
    AlbumCalls calls;
    AlbumViewerInputs inputs = albumTestInputs(2, 0, QStringLiteral("me"));
    inputs.starredIds = {QStringLiteral("m1")};
    AlbumViewerDialog dialog(std::move(inputs));
    calls.watch(dialog);
    EXPECT_EQ(dialog.barTexts().first(), QStringLiteral("You"));
    EXPECT_EQ(albumEntryLabels(dialog), (QStringList{QStringLiteral("Reply"), QStringLiteral("Unstar"),
                                                     QStringLiteral("Message info"), QStringLiteral("Delete for me"),
                                                     QStringLiteral("Delete for everyone")}));
    EXPECT_TRUE(dialog.chooseMoreEntry(QStringLiteral("delete_all")));

    dialog.goToIndex(1);
    EXPECT_EQ(albumEntryLabels(dialog),
              (QStringList{QStringLiteral("Reply"), QStringLiteral("Star"), QStringLiteral("Delete for me")}));
    EXPECT_FALSE(dialog.chooseMoreEntry(QStringLiteral("info")));
    EXPECT_TRUE(dialog.chooseMoreEntry(QStringLiteral("star")));
    EXPECT_EQ(calls.log, (QStringList{QStringLiteral("delete_all m1"), QStringLiteral("star m2")}));

    // Without the actions the entries go; without any the more button goes too.
    AlbumViewerInputs bare = albumTestInputs(2, 0);
    bare.offered = {};
    AlbumViewerDialog none(std::move(bare));
    calls.watch(none);
    EXPECT_TRUE(none.moreMenuEntries().isEmpty());
    EXPECT_EQ(none.barButton(QStringLiteral("More")), nullptr);
    EXPECT_EQ(none.barButton(QStringLiteral("Forward")), nullptr);
}

TEST(AlbumViewerDialog, TheMoreMenuDrawsIconsNotTextSymbolsAndAClickRunsTheEntry)
{
    AlbumCalls calls;
    AlbumViewerDialog dialog(albumTestInputs(2, 0, QStringLiteral("me")));
    calls.watch(dialog);
    dialog.resize(900, 700);
    dialog.show();
    QToolButton* more = dialog.barButton(QStringLiteral("More"));
    ASSERT_NE(more, nullptr);

    struct Seen
    {
        QString key;
        QString label;
        char32_t glyph = 0;
        QColor labelColor;
        QColor iconColor;
        int height = 0;
    };
    QList<Seen> seen;
    const QString clickKey = QStringLiteral("delete_me");
    const auto inspectAndClick = [&] {
        auto* menu = more->findChild<QMenu*>(QStringLiteral("albumMoreMenu"));
        if (!menu)
            return;
        QWidget* toClick = nullptr;
        for (QAction* action : menu->actions()) {
            auto* row = qobject_cast<QWidgetAction*>(action) ? static_cast<QWidgetAction*>(action)->defaultWidget()
                                                              : nullptr;
            EXPECT_TRUE(action->text().isEmpty()) << "no text symbol in front of the label";
            if (!row)
                continue;
            auto* icon = row->findChild<GlyphLabel*>(QStringLiteral("albumMoreIcon"));
            auto* label = row->findChild<QLabel*>(QStringLiteral("albumMoreLabel"));
            if (!icon || !label)
                continue;
            seen.append({action->data().toString(), label->text(), icon->glyph(),
                         label->palette().color(QPalette::WindowText), icon->color(), row->height()});
            if (action->data().toString() == clickKey)
                toClick = row;
        }
        if (toClick)
            QTest::mouseClick(toClick, Qt::LeftButton, {}, toClick->rect().center());
        else
            menu->close();
    };
    QTimer::singleShot(50, &dialog, inspectAndClick);
    more->click();
    test::pumpUntil([&] { return !calls.log.isEmpty(); }, 1000);

    const QColor red(0xFF, 0x45, 0x3A);
    ASSERT_EQ(seen.size(), 5);
    QSet<char32_t> glyphs;
    for (const Seen& row : seen) {
        // An icon-font glyph, not a text symbol; the label holds the words alone.
        EXPECT_GE(row.glyph, char32_t(0xE000)) << row.key.toStdString();
        EXPECT_LT(row.glyph, char32_t(0xF900)) << row.key.toStdString();
        glyphs.insert(row.glyph);
        EXPECT_EQ(row.height, 48) << row.key.toStdString();
        const bool destructive = row.key.startsWith(QStringLiteral("delete"));
        EXPECT_EQ(row.labelColor, destructive ? red : QColor(Qt::white)) << row.key.toStdString();
        EXPECT_EQ(row.iconColor, destructive ? red : QColor(Qt::white)) << row.key.toStdString();
    }
    EXPECT_EQ(glyphs.size(), 5) << "each entry its own icon, the two deletes apart";
    // Two code points may draw one glyph: where the icon font is bundled, the five look different.
    if (ThemeFonts::isAvailable(ThemeFonts::iconFamily())) {
        QFont iconFont(ThemeFonts::iconFamily());
        iconFont.setPixelSize(20);
        const QRawFont raw = QRawFont::fromFont(iconFont);
        QSet<quint32> drawn;
        for (const char32_t glyph : glyphs) {
            EXPECT_TRUE(ThemeFonts::hasIconGlyph(glyph)) << std::hex << quint32(glyph);
            const QList<quint32> indexes = raw.glyphIndexesForString(QString::fromUcs4(&glyph, 1));
            if (!indexes.isEmpty())
                drawn.insert(indexes.first());
        }
        EXPECT_EQ(drawn.size(), 5);
    }
    EXPECT_EQ(seen[2].label, QStringLiteral("Message info"));
    EXPECT_EQ(calls.log, QStringList{QStringLiteral("delete_me m1")});
}

TEST(AlbumViewerDialog, AnImageWithoutAFileShowsTheBrokenMarkAndNoDownload)
{
    AlbumCalls calls;
    AlbumViewerInputs inputs = albumTestInputs(2, 1);
    inputs.messages[1].fileUrl.reset();
    AlbumViewerDialog dialog(std::move(inputs));
    calls.watch(dialog);
    EXPECT_EQ(dialog.pageAt(1)->objectName(), QStringLiteral("albumMissingPicture"));
    EXPECT_EQ(dialog.barButton(QStringLiteral("Download")), nullptr);
    EXPECT_EQ(dialog.tiles()[1]->findChild<QLabel*>(QStringLiteral("albumTestPicture")), nullptr);
    EXPECT_NE(dialog.tiles()[0]->findChild<QLabel*>(QStringLiteral("albumTestPicture")), nullptr);
}

TEST(AlbumViewerDialog, ALongPressStartsASelectionThatStopsPagingAndHidesTheBottomRow)
{
    test::FakeClock clock;
    AlbumCalls calls;
    AlbumViewerDialog dialog(albumTestInputs(3, 0));
    calls.watch(dialog);
    dialog.resize(600, 800);
    dialog.show();
    ASSERT_TRUE(dialog.bottomRow());
    EXPECT_TRUE(dialog.pagingEnabled());
    EXPECT_TRUE(dialog.swipeEnabled());

    AlbumFilmstripTile* tile = dialog.tiles()[1];
    QTest::mousePress(tile, Qt::LeftButton, {}, QPoint(10, 10));
    clock.advanceMs(AlbumFilmstripTile::kLongPressMs);
    QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(dialog.inSelection());
    EXPECT_EQ(dialog.selectedIndices(), (std::set<int>{1}));
    EXPECT_EQ(dialog.barTexts(), QStringList{QStringLiteral("1 selected")});
    EXPECT_EQ(dialog.bottomRow(), nullptr);
    EXPECT_FALSE(dialog.pagingEnabled());
    EXPECT_FALSE(dialog.swipeEnabled());
    EXPECT_TRUE(dialog.tiles()[1]->isSelected());
    // Paging asked for in selection changes nothing.
    QTest::keyClick(&dialog, Qt::Key_Right);
    EXPECT_EQ(dialog.currentIndex(), 0);

    // A tap in selection toggles; deselecting the last one ends the selection.
    QTest::mouseClick(dialog.tiles()[2], Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(dialog.barTexts(), QStringList{QStringLiteral("2 selected")});
    QTest::mouseClick(dialog.tiles()[1], Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(dialog.tiles()[2], Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(dialog.inSelection());
    EXPECT_TRUE(dialog.pagingEnabled());
    EXPECT_NE(dialog.bottomRow(), nullptr);

    // Outside selection a tap pages.
    QTest::mouseClick(dialog.tiles()[2], Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(dialog.currentIndex(), 2);
}

TEST(AlbumViewerDialog, DownloadKeepsTheSelectionWhileForwardAndDeleteEndItFirst)
{
    AlbumCalls calls;
    AlbumViewerDialog dialog(albumTestInputs(3, 0));
    // Whether the selection still stands when forward or delete is asked for.
    QObject::connect(&dialog, &AlbumViewerDialog::messagesActionRequested,
                     [&calls, &dialog](AlbumViewerAction action, const QList<ChatMessage>&) {
                         if (action != AlbumViewerAction::downloadMessages)
                             calls.log.append(dialog.inSelection() ? QStringLiteral("still selecting")
                                                                   : QStringLiteral("ended"));
                     });
    calls.watch(dialog);

    dialog.enterSelectionMode(2);
    dialog.toggleSelection(0);
    dialog.barButton(QStringLiteral("Download"))->click();
    EXPECT_TRUE(dialog.inSelection());
    dialog.barButton(QStringLiteral("Forward"))->click();
    EXPECT_FALSE(dialog.inSelection());
    dialog.enterSelectionMode(1);
    dialog.barButton(QStringLiteral("Delete"))->click();
    EXPECT_FALSE(dialog.inSelection());
    EXPECT_EQ(calls.log, (QStringList{QStringLiteral("download_many m1,m3"), QStringLiteral("ended"),
                                      QStringLiteral("forward_many m1,m3"), QStringLiteral("ended"),
                                      QStringLiteral("delete_many m2")}));
}

TEST(AlbumViewerDialog, BackInSelectionEndsTheSelectionAndKeepsTheDialog)
{
    AlbumCalls calls;
    AlbumViewerDialog dialog(albumTestInputs(2, 0));
    calls.watch(dialog);
    QSignalSpy closed(&dialog, &AlbumViewerDialog::closed);
    dialog.enterSelectionMode(0);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.inSelection());
    EXPECT_EQ(closed.count(), 0);
    // A tap on the page flips the bars only outside selection.
    dialog.toggleChrome();
    EXPECT_FALSE(dialog.chromeVisible());
    dialog.barButton(QStringLiteral("Back"))->click();
    EXPECT_EQ(closed.count(), 1);
}

TEST(AlbumViewerDialog, TheFilmstripStartsAtTheOpenedTileAndScrollsOnlyForAHiddenOne)
{
    AlbumCalls calls;
    AlbumViewerDialog dialog(albumTestInputs(12, 9));
    calls.watch(dialog);
    dialog.resize(300, 700);
    dialog.show();
    QScrollBar* bar = dialog.filmstrip()->horizontalScrollBar();
    ASSERT_TRUE(test::pumpUntil([bar] { return bar->maximum() > 0; }));
    // 9 x 54, within the strip's extent.
    EXPECT_EQ(bar->value(), std::min(486, bar->maximum()));

    // A tile left of the visible part: the strip centres it.
    const int before = bar->value();
    dialog.goToIndex(2);
    const int visible = dialog.filmstrip()->viewport()->width();
    const int target = std::clamp(2 * 54 - visible / 2 + 27, 0, bar->maximum());
    ASSERT_NE(target, before);
    ASSERT_TRUE(test::pumpUntil([bar, target] { return bar->value() == target; }, 2000));

    // A tile already in view moves nothing.
    dialog.goToIndex(3);
    test::drainEvents();
    EXPECT_EQ(bar->value(), target);
}

TEST(AlbumViewerDialog, FadesInAndOutOverTheWindowUnlessMotionIsReduced)
{
    test::FakeClock clock;
    QWidget window;
    window.resize(600, 400);
    window.show();
    AlbumCalls calls;

    QPointer<AlbumViewerDialog> dialog = AlbumViewerDialog::openOver(&window, albumTestInputs(3, 1));
    calls.watch(*dialog);
    ASSERT_TRUE(dialog->fade());
    EXPECT_EQ(dialog->geometry(), window.rect());
    window.resize(700, 500);
    EXPECT_EQ(dialog->geometry(), window.rect()) << "follows its window";
    EXPECT_DOUBLE_EQ(dialog->fade()->opacity(), 0);
    clock.advanceMs(110);
    EXPECT_GT(dialog->fade()->opacity(), 0.3);
    EXPECT_LT(dialog->fade()->opacity(), 0.7);
    clock.advanceMs(120);
    EXPECT_DOUBLE_EQ(dialog->fade()->opacity(), 1);

    QSignalSpy closed(dialog.data(), &AlbumViewerDialog::closed);
    dialog->requestBack();
    EXPECT_EQ(closed.count(), 1); // closed for the opener at once
    EXPECT_TRUE(dialog->testAttribute(Qt::WA_TransparentForMouseEvents)) << "no taps while it fades";
    test::drainEvents();
    ASSERT_TRUE(dialog);
    clock.advanceMs(90);
    EXPECT_GT(dialog->fade()->opacity(), 0.3);
    clock.advanceMs(110);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);

    ReducedMotion::instance().setEnabled(true);
    QPointer<AlbumViewerDialog> still = AlbumViewerDialog::openOver(&window, albumTestInputs(2, 0));
    calls.watch(*still);
    EXPECT_DOUBLE_EQ(still->fade()->opacity(), 1);
    EXPECT_FALSE(still->fade()->isRunning());
    still->requestBack();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(still);
    ReducedMotion::instance().setEnabled(false);
}

TEST(AlbumViewerDialog, ATapFlipsTheBarsAndASidewaysDragPagesUnlessSelecting)
{
    AlbumCalls calls;
    AlbumViewerDialog dialog(albumTestInputs(3, 1));
    calls.watch(dialog);
    dialog.resize(800, 600);
    dialog.show();
    QWidget* area = dialog.findChild<QWidget*>(QStringLiteral("albumSwipe"));
    ASSERT_NE(area, nullptr);
    const auto drag = [area](QPoint from, QPoint to) {
        QTest::mousePress(area, Qt::LeftButton, {}, from);
        QTest::mouseRelease(area, Qt::LeftButton, {}, to);
    };
    drag(QPoint(400, 300), QPoint(402, 301));
    EXPECT_FALSE(dialog.chromeVisible());
    drag(QPoint(400, 300), QPoint(250, 310));
    EXPECT_EQ(dialog.currentIndex(), 2);
    drag(QPoint(250, 300), QPoint(400, 310));
    EXPECT_EQ(dialog.currentIndex(), 1);
    drag(QPoint(400, 300), QPoint(350, 300)); // too short to page, too long to tap
    EXPECT_EQ(dialog.currentIndex(), 1);
    EXPECT_FALSE(dialog.chromeVisible());

    dialog.enterSelectionMode(0);
    drag(QPoint(400, 300), QPoint(250, 310));
    EXPECT_EQ(dialog.currentIndex(), 1) << "no paging while selecting";
}

} // namespace
} // namespace tolvik

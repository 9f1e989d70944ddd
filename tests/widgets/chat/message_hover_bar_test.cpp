#include "widgets/chat/actions/message_hover_bar.h"

#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/chat/actions/message_reaction_chips.h"
#include "widgets/chat/actions/reaction_controls.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/panels/panel_route.h"
#include "utils/time/iso_time.h"
#include "utils/time/local_zone.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimeZone>

namespace tolvik {
namespace {

const QString kPickerHeart = QStringLiteral("\u2764\uFE0F");

void settleHoverBars()
{
    test::drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

ChatMessage hoverTestMessage(const char* id, const char* sender, MessageType type = MessageType::text)
{
    ChatMessage m;
    m.id = QString::fromLatin1(id);
    m.roomId = QStringLiteral("r1");
    m.senderId = QString::fromLatin1(sender);
    m.messageType = type;
    m.content = QStringLiteral("hello there");
    if (type == MessageType::image)
        m.fileUrl = QStringLiteral("http://127.0.0.1:1/%1.jpg").arg(m.id);
    return m;
}

// Every hook set, each noting what it was asked.
MessageOptionsActions hoverRecordingActions(QStringList& calls)
{
    MessageOptionsActions a;
    auto rec = [&calls](const char* name) {
        return [&calls, name](const ChatMessage& m) { calls.append(QString::fromLatin1(name) + ":" + m.id); };
    };
    auto recAll = [&calls](const char* name) {
        return [&calls, name](const QList<ChatMessage>& album) {
            calls.append(QString::fromLatin1(name) + ":" + QString::number(album.size()));
        };
    };
    a.reply = rec("reply");
    a.toggleSelection = rec("select");
    a.edit = rec("edit");
    a.pin = rec("pin");
    a.unpin = rec("unpin");
    a.star = rec("star");
    a.unstar = rec("unstar");
    a.info = rec("info");
    a.deleteForEveryone = rec("deleteForEveryone");
    a.deleteForMe = rec("deleteForMe");
    a.react = [&calls](const ChatMessage& m, const QString& emoji) { calls.append("react:" + m.id + ":" + emoji); };
    a.copyText = [&calls](const QString& text) { calls.append("copy:" + text); };
    a.replyInThread = rec("thread");
    a.forward = rec("forward");
    a.share = rec("share");
    a.sendExternally = rec("external");
    a.askWendo = rec("wendo");
    a.moveToThread = rec("move");
    a.removeFromThread = rec("remove");
    a.saveToDevice = rec("download");
    a.forwardMessages = recAll("forwardAll");
    a.downloadAlbum = recAll("downloadAll");
    a.shareAlbum = recAll("shareAll");
    a.starAlbum = [&calls](const QList<ChatMessage>& album, bool star) {
        calls.append(QStringLiteral("starAll:%1:%2").arg(album.size()).arg(star));
    };
    a.deleteAlbumForEveryone = recAll("deleteAll");
    return a;
}

MessageHoverSubject hoverSubject(ChatMessage message, bool own, QStringList& calls)
{
    MessageHoverSubject subject;
    subject.request.message = std::move(message);
    subject.request.own = own;
    subject.request.actions = hoverRecordingActions(calls);
    subject.viewerId = QStringLiteral("me");
    return subject;
}

QStringList hoverMenuLabels(const QList<MessageHoverMenuItem>& rows)
{
    QStringList labels;
    for (const MessageHoverMenuItem& row : rows)
        labels.append(row.label);
    return labels;
}

QStringList hoverBarLabels(const MessageHoverBar& bar)
{
    QStringList labels;
    for (HoverBarButton* button : bar.buttons())
        labels.append(button->label());
    return labels;
}

class MessageHoverBarTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window)); }
    void TearDown() override { settleHoverBars(); }

    MessageHoverBar* bar(const MessageHoverSubject& subject, double column = 800)
    {
        auto* made = makeMessageHoverBar(subject, window, column, window);
        made->show();
        return made;
    }

    test::FakeClock clock;
    test::SnackWindow host{1000, 700};
    QWidget* window = &host.window;
    QStringList calls;
};

TEST_F(MessageHoverBarTest, OwnTextRowOffersEverythingAndItsHeartIsAReactionOfItsOwn)
{
    ChatMessage m = hoverTestMessage("m1", "me");
    // The viewer reacted with the picker's heart, not the bar's.
    m.reactions.insert(kPickerHeart, {QStringLiteral("me")});
    m.reactions.insert(QStringLiteral("🙌"), {QStringLiteral("ann"), QStringLiteral("me")});
    MessageHoverBar* b = bar(hoverSubject(m, true, calls));
    EXPECT_EQ(hoverBarLabels(*b),
              (QStringList{QStringLiteral("👍"), kHoverBarHeart, QStringLiteral("🙌"), QStringLiteral("More reactions"),
                           QStringLiteral("Reply"), QStringLiteral("Start thread"), QStringLiteral("Forward"),
                           QStringLiteral("Ask Wendo about this"), QStringLiteral("Edit"), QStringLiteral("More")}));
    EXPECT_TRUE(b->showsDivider());
    ASSERT_EQ(kHoverBarHeart.size(), 1);
    EXPECT_EQ(kHoverBarHeart.at(0).unicode(), 0x2764);
    HoverBarButton* heart = b->button(kHoverBarHeart);
    ASSERT_NE(heart, nullptr);
    EXPECT_FALSE(heart->isSelected());
    EXPECT_TRUE(b->button(QStringLiteral("🙌"))->isSelected());
    EXPECT_FALSE(b->button(QStringLiteral("👍"))->isSelected());
    heart->tap();
    b->button(QStringLiteral("Reply"))->tap();
    b->button(QStringLiteral("Edit"))->tap();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("react:m1:\u2764"), QStringLiteral("reply:m1"), QStringLiteral("edit:m1")}));

    EXPECT_EQ(hoverMenuLabels(messageHoverMenuRows(hoverSubject(m, true, calls))),
              (QStringList{QStringLiteral("Send externally"), QStringLiteral("Select"), QStringLiteral("Move to thread\u2026"),
                           QStringLiteral("Remove from this thread"), QStringLiteral("Copy text"), QStringLiteral("Share"),
                           QStringLiteral("Star"), QStringLiteral("Pin"), QStringLiteral("Info"),
                           QStringLiteral("Delete for everyone"), QStringLiteral("Delete for me")}));
}

TEST_F(MessageHoverBarTest, MenuRowsFollowTheRoomAndTheMessage)
{
    struct Case
    {
        const char* what;
        bool own;
        bool readOnly;
        const char* audience;
        bool starred;
        bool pinned;
        QStringList present;
        QStringList absent;
    };
    const Case cases[] = {
        {"someone else's", false, false, "", false, false, {"Delete for me", "Pin", "Star"},
         {"Info", "Delete for everyone"}},
        {"read-only room", true, true, "", false, false, {"Info", "Star"}, {"Send externally", "Pin", "Unpin"}},
        {"private message", true, false, "private", false, false, {"Copy text"},
         {"Move to thread\u2026", "Remove from this thread", "Pin", "Unpin", "Share"}},
        {"starred and pinned", true, false, "", true, true, {"Unstar", "Unpin"}, {"Star", "Pin"}},
    };
    for (const Case& c : cases) {
        ChatMessage m = hoverTestMessage("m1", c.own ? "me" : "ann");
        m.audience = QString::fromLatin1(c.audience);
        m.isPinned = c.pinned;
        MessageHoverSubject subject = hoverSubject(m, c.own, calls);
        subject.request.readOnlyRoom = c.readOnly;
        subject.request.starred = c.starred;
        const QStringList labels = hoverMenuLabels(messageHoverMenuRows(subject));
        for (const QString& label : c.present)
            EXPECT_TRUE(labels.contains(label)) << c.what << ": " << label.toStdString();
        for (const QString& label : c.absent)
            EXPECT_FALSE(labels.contains(label)) << c.what << ": " << label.toStdString();
    }
    // Someone else's text has no Edit button.
    MessageHoverBar* others = bar(hoverSubject(hoverTestMessage("m2", "ann"), false, calls));
    EXPECT_EQ(others->button(QStringLiteral("Edit")), nullptr);
    // System rows keep only what works on any row; a savable file offers its download.
    const QStringList system =
        hoverMenuLabels(messageHoverMenuRows(hoverSubject(hoverTestMessage("s1", "ann", MessageType::system), false, calls)));
    EXPECT_EQ(system, (QStringList{QStringLiteral("Star"), QStringLiteral("Pin")}));
    const QStringList image =
        hoverMenuLabels(messageHoverMenuRows(hoverSubject(hoverTestMessage("i1", "ann", MessageType::image), false, calls)));
    EXPECT_TRUE(image.contains(QStringLiteral("Download")));
}

TEST_F(MessageHoverBarTest, AlbumRowGetsAlbumWideActionsOnly)
{
    const QList<ChatMessage> album{hoverTestMessage("a1", "me", MessageType::image),
                                   hoverTestMessage("a2", "me", MessageType::image),
                                   hoverTestMessage("a3", "me", MessageType::image)};
    MessageHoverSubject subject = hoverSubject(album.first(), true, calls);
    subject.album = album;
    MessageHoverBar* b = bar(subject);
    const QStringList labels = hoverBarLabels(*b);
    EXPECT_FALSE(labels.contains(QStringLiteral("Start thread")));
    EXPECT_FALSE(labels.contains(QStringLiteral("Ask Wendo about this")));
    EXPECT_FALSE(labels.contains(QStringLiteral("Edit")));
    EXPECT_FALSE(labels.contains(QStringLiteral("Forward")));
    HoverBarButton* forward = b->button(QStringLiteral("Forward all"));
    ASSERT_NE(forward, nullptr);
    EXPECT_EQ(forward->toolTip(), QStringLiteral("Forward all"));
    forward->tap();
    EXPECT_EQ(calls, QStringList{QStringLiteral("forwardAll:3")});

    const QList<MessageHoverMenuItem> rows = messageHoverAlbumMenuRows(subject);
    EXPECT_EQ(hoverMenuLabels(rows), (QStringList{QStringLiteral("Download all"), QStringLiteral("Forward all"),
                                                  QStringLiteral("Share all"), QStringLiteral("Star all"),
                                                  QStringLiteral("Delete all")}));
    calls.clear();
    for (const MessageHoverMenuItem& row : rows)
        row.run();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("downloadAll:3"), QStringLiteral("forwardAll:3"),
                                  QStringLiteral("shareAll:3"), QStringLiteral("starAll:3:1"),
                                  QStringLiteral("deleteAll:3")}));
    // Starred albums unstar; someone else's album cannot be deleted; still-uploading ones do not share.
    subject.request.starred = true;
    subject.request.own = false;
    for (ChatMessage& item : subject.album)
        item.fileUrl.reset();
    EXPECT_EQ(hoverMenuLabels(messageHoverAlbumMenuRows(subject)),
              (QStringList{QStringLiteral("Download all"), QStringLiteral("Forward all"), QStringLiteral("Unstar all")}));
}

TEST_F(MessageHoverBarTest, EmbedRoomsAndNarrowColumnsLeaveButtonsOut)
{
    MessageHoverSubject embed = hoverSubject(hoverTestMessage("m1", "ann"), false, calls);
    embed.request.inEmbedRoom = true;
    MessageHoverBar* b = bar(embed);
    EXPECT_EQ(hoverBarLabels(*b), (QStringList{QStringLiteral("Reply"), QStringLiteral("Start thread"),
                                               QStringLiteral("More")}));
    EXPECT_FALSE(b->showsDivider());
    MessageHoverBar* narrow = bar(hoverSubject(hoverTestMessage("m1", "ann"), false, calls), 447);
    EXPECT_FALSE(narrow->showsDivider());
    EXPECT_NE(narrow->button(QStringLiteral("👍")), nullptr);
}

TEST_F(MessageHoverBarTest, MenuRowClosesTheMenuBeforeItsActionRuns)
{
    std::optional<bool> openSeen;
    QList<bool> openChanges;
    MessageHoverBar* probe = nullptr;
    MessageHoverSubject subject = hoverSubject(hoverTestMessage("m1", "me"), true, calls);
    subject.request.actions.info = [&openSeen, &probe](const ChatMessage&) { openSeen = probe->menu()->isOpen(); };
    probe = makeMessageHoverBar(subject, window, 800, window);
    QObject::connect(probe, &MessageHoverBar::menuOpenChanged, probe, [&openChanges](bool open) { openChanges.append(open); });
    probe->move(600, 100);
    probe->show();
    probe->button(QStringLiteral("More"))->tap();
    ASSERT_TRUE(probe->menu()->isOpen());
    MenuRow* info = nullptr;
    for (QWidget* row : probe->menu()->rows())
        if (auto* r = qobject_cast<MenuRow*>(row); r && r->label() == QLatin1String("Info"))
            info = r;
    ASSERT_NE(info, nullptr);
    info->activate();
    ASSERT_TRUE(openSeen.has_value());
    EXPECT_FALSE(*openSeen);
    EXPECT_EQ(openChanges, (QList<bool>{true, false}));
}

class MessageBubbleHoverTest : public MessageHoverBarTest
{
protected:
    void SetUp() override
    {
        MessageHoverBarTest::SetUp();
        setLocalTimeZoneForTesting(QTimeZone("Europe/Berlin"));
        context->viewerId = QStringLiteral("me");
        context->callbacks.messageActions = [this](const ChatMessage& m) -> std::optional<MessageOptionsRequest> {
            ++actionReads;
            MessageOptionsRequest request;
            request.message = m;
            request.own = m.senderId == QLatin1String("me");
            request.actions = hoverRecordingActions(calls);
            return request;
        };
    }
    void TearDown() override
    {
        MessageHoverBarTest::TearDown();
        setLocalTimeZoneForTesting(QTimeZone());
    }

    MessageBubble* bubble(MessageBubbleInputs inputs, double layoutWidth = 1000)
    {
        auto* row = new MessageBubble(context, window);
        if (rowMade)
            rowMade(row);
        row->setLayoutWidth(layoutWidth);
        row->bind(std::move(inputs));
        row->setGeometry(0, 100, 1000, row->heightForWidth(1000));
        row->show();
        return row;
    }
    void hover(MessageBubble* row)
    {
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QCoreApplication::sendEvent(row, &enter);
    }
    void unhover(MessageBubble* row)
    {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(row, &leave);
        settleHoverBars();
    }

    std::shared_ptr<MessageBubbleContext> context = std::make_shared<MessageBubbleContext>();
    // Connects what a test listens to on each row the fixture makes.
    std::function<void(MessageBubble*)> rowMade;
    int actionReads = 0;
};

TEST_F(MessageBubbleHoverTest, FollowUpRowShowsItsTimeWithoutTheSuffixAndTheBarWhileHovered)
{
    ChatMessage m = hoverTestMessage("m1", "ann");
    // 21:41 in Berlin.
    m.createdAt = parseIsoStrict(QStringLiteral("2025-01-15T20:41:00Z")).value();
    EXPECT_EQ(messageHoverTimeText(m.createdAt), QStringLiteral("9:41"));
    MessageBubble* row = bubble({m});
    EXPECT_EQ(row->hoverBar(), nullptr);
    EXPECT_EQ(actionReads, 0);
    hover(row);
    ASSERT_NE(row->hoverBar(), nullptr);
    ASSERT_NE(row->hoverTime(), nullptr);
    EXPECT_EQ(row->hoverTime()->objectName(), QStringLiteral("message_row_hover_time"));
    EXPECT_EQ(row->hoverTime()->accessibleName(), QStringLiteral("9:41"));
    EXPECT_TRUE(row->hoverTime()->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(row->hoverBar()->geometry().right() - MessageHoverBar::kShadowRoom, row->width() - 1);
    unhover(row);
    EXPECT_EQ(row->hoverBar(), nullptr);
    EXPECT_EQ(row->hoverTime(), nullptr);

    // A run's first row shows its avatar, so no time in the gutter.
    MessageBubbleInputs head{m};
    head.showAvatar = true;
    MessageBubble* headRow = bubble(head);
    hover(headRow);
    EXPECT_NE(headRow->hoverBar(), nullptr);
    EXPECT_EQ(headRow->hoverTime(), nullptr);
}

TEST_F(MessageBubbleHoverTest, OverlaysStayWhileTheMenuIsOpenAndNeverShowOnCompactOrSelectingRows)
{
    const ChatMessage m = hoverTestMessage("m1", "ann");
    MessageBubble* row = bubble({m});
    hover(row);
    ASSERT_NE(row->hoverBar(), nullptr);
    row->hoverBar()->button(QStringLiteral("More"))->tap();
    ASSERT_TRUE(row->hoverBar()->menu()->isOpen());
    unhover(row);
    ASSERT_NE(row->hoverBar(), nullptr);
    row->hoverBar()->menu()->close();
    settleHoverBars();
    EXPECT_EQ(row->hoverBar(), nullptr);

    MessageBubble* compact = bubble({m}, 600);
    hover(compact);
    EXPECT_EQ(compact->hoverBar(), nullptr);
    MessageBubbleInputs selecting{m};
    selecting.selectionMode = true;
    MessageBubble* inSelection = bubble(selecting);
    hover(inSelection);
    EXPECT_EQ(inSelection->hoverBar(), nullptr);
    MessageBubbleInputs hidden{m};
    hidden.actionsHidden = true;
    MessageBubble* noActions = bubble(hidden);
    hover(noActions);
    EXPECT_EQ(noActions->hoverBar(), nullptr);
    EXPECT_EQ(noActions->hoverTime(), nullptr);
}

TEST_F(MessageBubbleHoverTest, ARowBeingEditedInPlaceShowsNoBarOverItsEditor)
{
    const ChatMessage m = hoverTestMessage("m1", "me");
    MessageBubble* row = bubble({m});
    hover(row);
    ASSERT_NE(row->hoverBar(), nullptr);
    // Editing starts while the pointer rests on the row: the bar leaves the editor free.
    MessageBubbleInputs editing{m};
    editing.editing = true;
    row->bind(editing);
    settleHoverBars();
    EXPECT_EQ(row->hoverBar(), nullptr);
    hover(row);
    EXPECT_EQ(row->hoverBar(), nullptr);
    // The edit done, the bar comes back on the next hover.
    row->bind({m});
    unhover(row);
    hover(row);
    EXPECT_NE(row->hoverBar(), nullptr);
}

TEST_F(MessageBubbleHoverTest, RecycledRowDropsTheBarOfItsFormerMessage)
{
    MessageBubble* row = bubble({hoverTestMessage("m1", "me")});
    hover(row);
    ASSERT_NE(row->hoverBar(), nullptr);
    EXPECT_NE(row->hoverBar()->button(QStringLiteral("Edit")), nullptr);
    row->bind({hoverTestMessage("m2", "ann")});
    settleHoverBars();
    ASSERT_NE(row->hoverBar(), nullptr);
    EXPECT_EQ(row->hoverBar()->button(QStringLiteral("Edit")), nullptr);
    row->hoverBar()->button(QStringLiteral("Reply"))->tap();
    EXPECT_EQ(calls, QStringList{QStringLiteral("reply:m2")});
}

TEST_F(MessageBubbleHoverTest, AlbumHeadHoversWithTheWholeAlbum)
{
    MessageBubbleInputs in{hoverTestMessage("a1", "me", MessageType::image)};
    in.albumMessages = {in.message, hoverTestMessage("a2", "me", MessageType::image)};
    MessageBubble* row = bubble(in);
    hover(row);
    ASSERT_NE(row->hoverBar(), nullptr);
    ASSERT_NE(row->hoverBar()->button(QStringLiteral("Forward all")), nullptr);
    row->hoverBar()->button(QStringLiteral("Forward all"))->tap();
    EXPECT_EQ(calls, QStringList{QStringLiteral("forwardAll:2")});
}

void moveOver(QWidget* widget, QPointF at)
{
    QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &move);
    settleHoverBars();
}

TEST_F(MessageBubbleHoverTest, SinglePictureOffersMoreWhileThePointerIsOnItAndOpensTheSheetAtTheLastPress)
{
    QList<std::pair<QString, QPoint>> opened;
    context->callbacks.openOptions = [&opened](const ChatMessage& m, const QPoint& at) { opened.append({m.id, at}); };
    MessageBubble* row = bubble({hoverTestMessage("p1", "ann", MessageType::image)});
    const QRectF image = row->singleImageRect();
    ASSERT_FALSE(image.isEmpty());
    EXPECT_EQ(row->imageMoreButton(), nullptr);

    // A right click records where the sheet stands.
    const QPoint press(40, 20);
    QTest::mouseClick(row, Qt::RightButton, {}, press);
    ASSERT_EQ(opened.size(), 1);
    const QPoint anchor = row->mapToGlobal(press);
    EXPECT_EQ(opened.first().second, anchor);

    moveOver(row, image.center());
    QWidget* more = row->imageMoreButton();
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(more->isVisible());
    EXPECT_EQ(more->size(), QSize(32, 32));
    EXPECT_EQ(more->geometry().right() + 1, int(image.right()) - 6);
    EXPECT_EQ(more->y(), int(image.top()) + 6);
    // Its own position is never the sheet's: the last press is.
    QTest::mouseClick(more, Qt::LeftButton, {}, QPoint(16, 16));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.last(), std::make_pair(QStringLiteral("p1"), anchor));

    // Off the picture, then off the row: gone.
    moveOver(row, QPointF(image.right() + 20, image.center().y()));
    EXPECT_EQ(row->imageMoreButton(), nullptr);
    moveOver(row, image.center());
    ASSERT_NE(row->imageMoreButton(), nullptr);
    unhover(row);
    EXPECT_EQ(row->imageMoreButton(), nullptr);
}

TEST_F(MessageBubbleHoverTest, NoMoreButtonOnNarrowWindowsUploadsAlbumsOrRowsWithoutActions)
{
    context->callbacks.openOptions = [](const ChatMessage&, const QPoint&) {};
    ChatMessage uploading = hoverTestMessage("p2", "me", MessageType::image);
    uploading.fileUrl.reset();
    MessageBubbleInputs album{hoverTestMessage("a1", "me", MessageType::image)};
    album.albumMessages = {album.message, hoverTestMessage("a2", "me", MessageType::image)};
    MessageBubbleInputs hidden{hoverTestMessage("p3", "ann", MessageType::image)};
    hidden.actionsHidden = true;
    struct Case
    {
        const char* name;
        MessageBubbleInputs inputs;
        double layoutWidth;
    };
    const QList<Case> cases = {
        {"narrow window", {hoverTestMessage("p1", "ann", MessageType::image)}, 600},
        {"still uploading", {uploading}, 1000},
        {"album head", album, 1000},
        {"actions hidden", hidden, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageBubble* row = bubble(c.inputs, c.layoutWidth);
        const QRectF image = row->singleImageRect();
        moveOver(row, image.isEmpty() ? row->bodyRect().center() : image.center());
        EXPECT_EQ(row->imageMoreButton(), nullptr);
    }
}

class MessageBubbleInlineReactionsTest : public MessageBubbleHoverTest
{
protected:
    void SetUp() override
    {
        MessageBubbleHoverTest::SetUp();
        context->offers.reaction = true;
        rowMade = [this](MessageBubble* row) {
            QObject::connect(row, &MessageBubble::reactionToggled, row, [this](const ChatMessage& m, const QString& emoji) {
                calls.append("react:" + m.id + ":" + emoji);
            });
            QObject::connect(row, &MessageBubble::inlineReactionsDone, row, [this] { calls.append(QStringLiteral("done")); });
        };
    }
    MessageBubbleInputs marked(ChatMessage m)
    {
        MessageBubbleInputs in{std::move(m)};
        in.showInlineReactions = true;
        in.selectionMode = true;
        in.isSelected = true;
        return in;
    }
};

TEST_F(MessageBubbleInlineReactionsTest, MarkedRowShowsTheBarUnderItsBubbleAboveItsChips)
{
    ChatMessage m = hoverTestMessage("m1", "ann");
    m.content = QStringLiteral("notes at https://a.b/c now");
    m.reactions = {{QStringLiteral("👍"), {QStringLiteral("bob")}}};
    MessageBubble* plain = bubble({m}, 600);
    EXPECT_EQ(plain->inlineReactionBar(), nullptr);
    MessageBubble* row = bubble(marked(m), 600);
    InlineReactionBar* bar = row->inlineReactionBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GT(row->height(), plain->height());
    ASSERT_NE(row->reactionChips(), nullptr);
    EXPECT_GE(row->reactionChips()->y(), bar->geometry().bottom());
    EXPECT_LE(row->reactionChips()->geometry().bottom(), row->height());

    // An emoji reacts with this message, then closes the bar.
    Q_EMIT bar->row()->picked(QStringLiteral("\U0001F625"));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("react:m1:\U0001F625"), QStringLiteral("done")}));

    // The text's link can be copied; a text without one offers no chip.
    calls.clear();
    ASSERT_NE(bar->copyLinkButton(), nullptr);
    QTest::mouseClick(bar->copyLinkButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://a.b/c"));
    EXPECT_EQ(calls, QStringList{QStringLiteral("done")});
    ChatMessage plainText = hoverTestMessage("m2", "ann");
    MessageBubble* noLink = bubble(marked(plainText), 600);
    ASSERT_NE(noLink->inlineReactionBar(), nullptr);
    EXPECT_EQ(noLink->inlineReactionBar()->copyLinkButton(), nullptr);

    // The mark leaving drops the bar and the room it took.
    MessageBubbleInputs unmarked{m};
    row->bind(unmarked);
    row->setGeometry(0, 100, 1000, row->heightForWidth(1000));
    settleHoverBars();
    EXPECT_EQ(row->inlineReactionBar(), nullptr);
    EXPECT_EQ(row->height(), plain->height());
}

TEST_F(MessageBubbleInlineReactionsTest, TheFullPickerReactsWithTheRowsMessageAfterTheBarIsGone)
{
    MessageBubble* row = bubble(marked(hoverTestMessage("m1", "ann")), 600);
    InlineReactionBar* bar = row->inlineReactionBar();
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar->moreButton(), Qt::LeftButton);
    EXPECT_EQ(calls, QStringList{QStringLiteral("done")});
    // The room drops its mark: the bar goes while the picker stays open.
    MessageBubbleInputs unmarked{hoverTestMessage("m1", "ann")};
    row->bind(unmarked);
    settleHoverBars();
    EXPECT_EQ(row->inlineReactionBar(), nullptr);
    const QList<PanelRoute*> routes = PanelRoute::openRoutes(window);
    ASSERT_FALSE(routes.isEmpty());
    auto* tiles = routes.last()->findChild<ReactionEmojiRow*>(QStringLiteral("fullReactionPickerTiles"));
    ASSERT_NE(tiles, nullptr);
    Q_EMIT tiles->picked(QStringLiteral("\U0001F621"));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("done"), QStringLiteral("react:m1:\U0001F621")}));
}

TEST_F(MessageBubbleInlineReactionsTest, DoubleClickOrASidewaysDragDismissesIt)
{
    MessageBubble* row = bubble(marked(hoverTestMessage("m1", "ann")), 600);
    ASSERT_NE(row->inlineReactionBar(), nullptr);
    const QPoint inside = row->bodyRect().center().toPoint();
    QTest::mouseDClick(row, Qt::LeftButton, {}, inside);
    EXPECT_TRUE(calls.contains(QStringLiteral("done")));

    calls.clear();
    MessageBubble* dragged = bubble(marked(hoverTestMessage("m2", "ann")), 600);
    const QPoint start = dragged->bodyRect().center().toPoint();
    QTest::mousePress(dragged, Qt::LeftButton, {}, start);
    QMouseEvent drag(QEvent::MouseMove, QPointF(start + QPoint(40, 0)), dragged->mapToGlobal(QPointF(start + QPoint(40, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(dragged, &drag);
    EXPECT_EQ(calls, QStringList{QStringLiteral("done")});
    // The drag dismissed the bar instead of swiping to reply.
    EXPECT_EQ(dragged->swipeOffset(), 0);
    QTest::mouseRelease(dragged, Qt::LeftButton, {}, start + QPoint(80, 0));
    EXPECT_FALSE(calls.contains(QStringLiteral("reply:m2")));
}

TEST_F(MessageBubbleInlineReactionsTest, EmbedRoomsAndRowsWithoutActionsGetNoBar)
{
    ChatMessage deleted = hoverTestMessage("m2", "ann");
    deleted.isDeleted = true;
    MessageBubbleInputs hidden = marked(hoverTestMessage("m3", "ann"));
    hidden.actionsHidden = true;
    EXPECT_EQ(bubble(marked(deleted), 600)->inlineReactionBar(), nullptr);
    EXPECT_EQ(bubble(hidden, 600)->inlineReactionBar(), nullptr);
    context->inEmbedRoom = true;
    EXPECT_EQ(bubble(marked(hoverTestMessage("m1", "ann")), 600)->inlineReactionBar(), nullptr);
}

} // namespace
} // namespace tolvik

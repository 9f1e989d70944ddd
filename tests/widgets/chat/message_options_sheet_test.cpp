#include "widgets/chat/actions/message_options_sheet.h"

#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/panels/panel_route.h"

#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "support/ui/snack_window.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

namespace tolvik {
namespace {

// Closed sheets are deleted later; outside a running event loop that is done here.
void settleOptionSheets()
{
    test::drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

ChatMessage optionsTestMessage(const char* sender = "ann")
{
    ChatMessage m;
    m.id = QStringLiteral("m1");
    m.roomId = QStringLiteral("r1");
    m.senderId = QString::fromLatin1(sender);
    m.content = QStringLiteral("see https://a.b/c @[Ann](user:ann)");
    return m;
}

ChatMessage optionsTestImage()
{
    ChatMessage m = optionsTestMessage();
    m.messageType = MessageType::image;
    m.fileUrl = QStringLiteral("http://127.0.0.1:1/p.jpg");
    return m;
}

// Every hook set, each recording what it was asked.
MessageOptionsActions optionsSheetRecordingActions(QStringList& calls)
{
    MessageOptionsActions a;
    auto rec = [&calls](const char* name) {
        return [&calls, name](const ChatMessage& m) { calls.append(QString::fromLatin1(name) + ":" + m.id); };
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
    a.reactionEmojis = [] { return QStringList{QStringLiteral("👍"), QStringLiteral("❤️")}; };
    a.replyInThread = rec("thread");
    a.forward = rec("forward");
    a.share = rec("share");
    a.sendExternally = rec("external");
    a.saveToDownloads = rec("save");
    a.openFullscreen = rec("fullscreen");
    return a;
}

QStringList optionsSheetLabels(const MessageOptionsRequest& request)
{
    QStringList labels;
    for (const MessageOptionRow& row : messageOptionRows(request))
        labels.append(row.label);
    return labels;
}

TEST(MessageOptionsRows, RowsFollowTheMessageTheRoomAndTheGivenHooks)
{
    QStringList calls;
    const MessageOptionsActions all = optionsSheetRecordingActions(calls);
    auto request = [&all](ChatMessage m, auto change) {
        MessageOptionsRequest r;
        r.message = std::move(m);
        r.actions = all;
        r.actions.sendExternally = {};
        change(r);
        return r;
    };
    struct Case
    {
        const char* name;
        MessageOptionsRequest request;
        bool bar;
        QStringList labels;
    };
    const QStringList image = {"Reply", "Reply in thread", "Select messages", "Forward", "Copy", "Share", "Pin",
                               "Star", "Save to Downloads", "Open in fullscreen", "Delete"};
    const std::vector<Case> cases = {
        {"someone else's image", request(optionsTestImage(), [](auto&) {}), true, image},
        {"private message", request(optionsTestImage(), [](MessageOptionsRequest& r) {
             r.message.audience = QStringLiteral("private");
         }),
         true,
         {"Reply", "Reply in thread", "Select messages", "Forward", "Copy", "Star", "Save to Downloads",
          "Open in fullscreen", "Delete"}},
        {"embed room", request(optionsTestMessage(), [](MessageOptionsRequest& r) { r.inEmbedRoom = true; }), false,
         {"Reply", "Reply in thread", "Select messages", "Copy", "Pin", "Star", "Delete"}},
        {"image still uploading", request(optionsTestImage(), [](MessageOptionsRequest& r) {
             r.message.fileUrl = QString();
         }),
         true,
         {"Reply", "Reply in thread", "Select messages", "Forward", "Copy", "Share", "Pin", "Star", "Delete"}},
        {"own pinned and starred, sendable outside", request(optionsTestMessage("me"), [](MessageOptionsRequest& r) {
             r.own = true;
             r.starred = true;
             r.message.isPinned = true;
             r.actions.sendExternally = [](const ChatMessage&) {};
             r.actions.canShare = [](const ChatMessage&) { return false; };
         }),
         true,
         {"Reply", "Reply in thread", "Select messages", "Forward", "Copy", "Edit", "Send externally", "Unpin",
          "Unstar", "Info", "Delete"}},
        // Rows of actions built elsewhere stay out while their hooks are absent; the room's own stay.
        {"no hooks at all", [] {
             MessageOptionsRequest r;
             r.message = optionsTestImage();
             return r;
         }(),
         false,
         {"Reply", "Select messages", "Copy", "Pin", "Star", "Delete"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(messageOptionsShowsReactionBar(c.request), c.bar);
        EXPECT_EQ(optionsSheetLabels(c.request), c.labels);
    }
    // Only the Delete row is destructive, and the thread, external and delete rows close first.
    for (const MessageOptionRow& row : messageOptionRows(cases[4].request)) {
        SCOPED_TRACE(row.label.toStdString());
        EXPECT_EQ(row.destructive, row.label == QLatin1String("Delete"));
        const bool first = row.label == QLatin1String("Reply in thread") || row.label == QLatin1String("Send externally")
            || row.label == QLatin1String("Delete");
        EXPECT_EQ(row.closesFirst, first);
    }
}

TEST(MessageOptionsRows, DeleteSheetOffersEveryoneOnlyForOwnMessagesWithTheHook)
{
    QStringList calls;
    MessageOptionsRequest r;
    r.message = optionsTestMessage();
    r.actions = optionsSheetRecordingActions(calls);
    auto labels = [](const MessageOptionsRequest& request) {
        QStringList out;
        for (const MessageOptionRow& row : deleteMessageRows(request))
            out.append(row.label);
        return out;
    };
    EXPECT_EQ(labels(r), QStringList{"Delete for me"});
    r.own = true;
    EXPECT_EQ(labels(r), (QStringList{"Delete for everyone", "Delete for me"}));
    r.actions.deleteForEveryone = {};
    r.actions.deleteForMe = {};
    EXPECT_TRUE(labels(r).isEmpty());
}

TEST(MessageOptionsPlacement, SheetStandsBesideTheSidebarOrRightAndFlipsNearTheBottom)
{
    struct Case
    {
        const char* name;
        MessageOptionsGeometry g;
        QPointF origin;
    };
    auto geometry = [](int w, int h, double y, bool own = false, bool last = false, double sidebar = 300,
                       double inset = 0, double card = 0) {
        MessageOptionsGeometry g;
        g.window = QSize(w, h);
        g.anchorY = y;
        g.own = own;
        g.isLastInList = last;
        g.sidebarWidth = sidebar;
        g.topInset = inset;
        g.cardHeight = card;
        return g;
    };
    const std::vector<Case> cases = {
        {"other's message below the pointer", geometry(1200, 900, 200), {348, 210}},
        {"own message at the right", geometry(1200, 900, 200, true), {964, 210}},
        {"last row opens above", geometry(1200, 900, 450, false, true), {348, 90}},
        {"exactly 350 left below stays below", geometry(1200, 900, 450), {348, 460}},
        {"under 350 left below opens above", geometry(1200, 900, 451), {348, 91}},
        {"never above the safe inset plus 10", geometry(1200, 900, 44, false, true, 300, 24), {348, 34}},
        {"sidebar past the right limit", geometry(600, 900, 100, false, false, 480), {364, 110}},
        {"narrow window keeps 16 from the left", geometry(240, 900, 100), {16, 110}},
        {"too narrow even for that", geometry(230, 900, 100, true), {0, 110}},
        // A known card height keeps the whole card inside the window.
        {"a card taller than the room below is lifted", geometry(1200, 780, 300, false, false, 300, 0, 520), {348, 250}},
        {"a card that fits stays where it opens", geometry(1200, 900, 200, false, false, 300, 0, 300), {348, 210}},
        {"a card taller than the window starts at the top", geometry(1200, 420, 300, true, true, 300, 24, 700), {964, 34}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(messageOptionsOrigin(c.g), c.origin);
    }
}

class MessageOptionsSheetTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window)); }

    MessageOptionsSheet* open(MessageOptionsRequest request)
    {
        MessageOptionsSheet* sheet = MessageOptionsSheet::open(&host.window, std::move(request), 240);
        settleOptionSheets();
        return sheet;
    }
    QWidget* tile(MessageOptionsSheet* sheet, const QString& label) const
    {
        return sheet->findChild<QWidget*>(QStringLiteral("messageOption:") + label);
    }
    void tap(QWidget* w)
    {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(10, w->height() / 2));
        settleOptionSheets();
    }

    test::SnackWindow host{1000, 800};
    QStringList calls;
};

TEST_F(MessageOptionsSheetTest, RowsActThenCloseAndCopyPutsTheStoredText)
{
    MessageOptionsRequest r;
    r.message = optionsTestMessage();
    r.anchorGlobal = host.window.mapToGlobal(QPoint(500, 100));
    r.actions = optionsSheetRecordingActions(calls);
    r.actions.copyText = {};
    QPointer<MessageOptionsSheet> sheet = open(r);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->card()->pos(), QPoint(288, 110));
    tap(tile(sheet, QStringLiteral("Copy")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), r.message.content);
    EXPECT_TRUE(sheet.isNull());

    sheet = open(r);
    tap(tile(sheet, QStringLiteral("Star")));
    EXPECT_EQ(calls, QStringList{"star:m1"});
    EXPECT_TRUE(sheet.isNull());

    // An emoji reacts with itself, then closes.
    sheet = open(r);
    auto* bar = sheet->findChild<QWidget*>(QStringLiteral("messageOptionsReactions"));
    ASSERT_NE(bar, nullptr);
    const QList<QWidget*> emojis = bar->findChildren<QWidget*>();
    ASSERT_FALSE(emojis.isEmpty());
    QTest::mouseClick(emojis.first(), Qt::LeftButton, {}, QPoint(5, 5));
    settleOptionSheets();
    EXPECT_EQ(calls.last(), QStringLiteral("react:m1:👍"));
    EXPECT_TRUE(sheet.isNull());

    // A press on the dimming layer closes without acting.
    calls.clear();
    sheet = open(r);
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5));
    settleOptionSheets();
    EXPECT_TRUE(sheet.isNull());
    EXPECT_TRUE(calls.isEmpty());
}

TEST_F(MessageOptionsSheetTest, DeleteOnSomeoneElsesMessageOffersOnlyDeleteForMe)
{
    MessageOptionsRequest r;
    r.message = optionsTestMessage();
    r.actions = optionsSheetRecordingActions(calls);
    QPointer<MessageOptionsSheet> sheet = open(r);
    tap(tile(sheet, QStringLiteral("Delete")));
    EXPECT_TRUE(sheet.isNull());
    const QList<PanelRoute*> routes = PanelRoute::openRoutes(&host.window);
    ASSERT_EQ(routes.size(), 1);
    QWidget* content = host.window.window()->findChild<QWidget*>(QStringLiteral("deleteMessageSheet"));
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->findChild<QWidget*>(QStringLiteral("deleteOption:Delete for everyone")), nullptr);
    tap(content->findChild<QWidget*>(QStringLiteral("deleteOption:Delete for me")));
    EXPECT_EQ(calls, QStringList{"deleteForMe:m1"});
    test::pumpUntil([this] { return PanelRoute::openRoutes(&host.window).isEmpty(); }, 2000);
    EXPECT_TRUE(PanelRoute::openRoutes(&host.window).isEmpty());
}

TEST_F(MessageOptionsSheetTest, RowsWithoutActionsOpenNothingOnARightClick)
{
    test::FakeClock clock;
    auto context = std::make_shared<MessageBubbleContext>();
    context->viewerId = QStringLiteral("me");
    int opened = 0;
    context->callbacks.openOptions = [&opened](const ChatMessage&, const QPoint&) { ++opened; };
    auto rightClick = [&](MessageBubbleInputs inputs) {
        auto* row = new MessageBubble(context, &host.window);
        row->setLayoutWidth(1000);
        row->bind(std::move(inputs));
        row->setGeometry(0, 0, 1000, row->heightForWidth(1000));
        row->show();
        QTest::mousePress(row, Qt::RightButton, {}, QPoint(200, 10));
        QTest::mouseRelease(row, Qt::RightButton, {}, QPoint(200, 10));
        delete row;
    };
    ChatMessage plain = optionsTestMessage();
    plain.createdAt = clock.now();
    rightClick({plain});
    EXPECT_EQ(opened, 1);

    ChatMessage deleted = plain;
    deleted.isDeleted = true;
    rightClick({deleted});
    MessageBubbleInputs hidden{plain};
    hidden.actionsHidden = true;
    rightClick(hidden);
    ChatMessage delegation = plain;
    delegation.metadata = Json::parse(R"({"delegation":{"agent_type":"coder","status":"running"}})");
    rightClick({delegation});
    EXPECT_EQ(opened, 1);
}

} // namespace
} // namespace tolvik

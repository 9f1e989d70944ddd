#include "screens/chat/views/transcript/message_list_view.h"

#include "screens/chat/chat_detail_test_fixture.h"
#include "services/chat/media_bytes_fetch.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "widgets/chat/transcript/message_text_layouts.h"
#include "widgets/chat/transcript/message_text_part.h"
#include "widgets/common/keyed_list.h"
#include "widgets/people/person_avatar.h"

#include "support/http_test_server.h"
#include "support/pump_until.h"
#include "widgets/chat_media/file_card.h"
#include "widgets/chat_media/pdf_first_page_thumbnail.h"

#include <QScrollBar>

#include <gtest/gtest.h>

namespace tolvik {
namespace {

class MessageListRowLayoutTest : public ChatDetailScreenTest
{
protected:
    void SetUp() override
    {
        ChatDetailScreenTest::SetUp();
        list = std::make_unique<MessageListView>(*scope);
        list->resize(700, 900);
        list->show();
    }
    void TearDown() override
    {
        list.reset();
        ChatDetailScreenTest::TearDown();
    }
    void show(const QString& roomId, int count)
    {
        list->setInputs(inputsFor(roomId, count));
        test::drainEvents();
    }
    static MessageListInputs inputsFor(const QString& roomId, int count)
    {
        MessageListInputs inputs;
        inputs.room = detailTestRoom(roomId.toLatin1().constData());
        inputs.loadState = ChatLoadState::loadedNonEmpty;
        inputs.currentUserId = QStringLiteral("me");
        for (int n = 1; n <= count; ++n) {
            ChatMessage m = detailTestMessage(roomId, n, n % 3 == 0 ? "ann" : "bob");
            m.id = roomId + m.id;
            m.content = QStringLiteral("%1 says the plan for step %2 is ready for review").arg(roomId).arg(n);
            inputs.messages.append(std::move(m));
        }
        return inputs;
    }
    // Whether the live rows leave no line of the viewport uncovered.
    bool rowsCoverViewport() const
    {
        const KeyedList* rows = list->list();
        const int height = rows->viewport()->height();
        for (int y = 0; y < height; ++y) {
            bool covered = false;
            for (const QString& key : rows->liveKeys()) {
                const QRect r = rows->rowRect(key);
                if (rows->rowForKey(key)->isVisible() && r.top() <= y && r.bottom() >= y) {
                    covered = true;
                    break;
                }
            }
            if (!covered)
                return false;
        }
        return true;
    }

    std::unique_ptr<MessageListView> list;
};

// Rows made for a list lay their message out at the list's width only: a row
// first laid out at a child widget's default width shapes its text twice.
TEST_F(MessageListRowLayoutTest, FreshRowsLayTheirTextsOutOnceAtTheListsWidth)
{
    const MessageTextLayouts& layouts = *list->bubbleContext().textLayouts;
    show(QStringLiteral("r1"), 8);
    ASSERT_GT(list->list()->createdRowCount(), 0);
    // One laid-out text per message, all of them at one width.
    EXPECT_EQ(layouts.size(), 8);

    // Rows made later (a longer room) are the same.
    show(QStringLiteral("r2"), 10);
    EXPECT_EQ(layouts.size(), 8 + 10);
}

// Rows made ahead (idle time) at another width, then the first room: that room makes no row,
// and lays out as many texts as a list that made its rows for it.
TEST_F(MessageListRowLayoutTest, TheFirstRoomBindsRowsMadeAheadAndLaysEachTextOutOnce)
{
    show(QStringLiteral("r1"), 60);
    const int madeForIt = list->bubbleContext().textLayouts->size();
    ASSERT_GT(madeForIt, 0);

    list = std::make_unique<MessageListView>(*scope);
    list->resize(500, 900);
    list->show();
    const MessageTextLayouts& layouts = *list->bubbleContext().textLayouts;
    list->prepareRows(1, 2);
    const int half = list->list()->createdRowCount();
    list->prepareRows(2, 2);
    const int made = list->list()->createdRowCount();
    ASSERT_GT(half, 0);
    ASSERT_GT(made, half);
    list->resize(700, 900);
    test::drainEvents();

    show(QStringLiteral("r1"), 60);
    EXPECT_EQ(list->list()->createdRowCount(), made);
    ASSERT_GT(list->list()->liveRowCount(), 0);
    EXPECT_EQ(layouts.size(), madeForIt);
}

// Rows made ahead carry a sender avatar before they know any sender: the first room's
// rows must each show their own sender in it (one avatar a row), and rows reused for
// another room must show that room's senders, not the ones they showed before.
TEST_F(MessageListRowLayoutTest, RowsMadeAheadShowTheirOwnSendersAvatar)
{
    list->prepareRows(1, 1);
    ASSERT_GT(list->list()->createdRowCount(), 0);
    auto showRoom = [this](const QString& roomId, const QStringList& senders) {
        MessageListInputs inputs;
        inputs.room = detailTestRoom(roomId.toLatin1().constData());
        inputs.loadState = ChatLoadState::loadedNonEmpty;
        inputs.currentUserId = QStringLiteral("me");
        for (int n = 1; n <= 12; ++n) {
            const QString sender = senders.at(n % senders.size());
            ChatMessage m = detailTestMessage(roomId, n, sender.toLatin1().constData());
            m.id = roomId + m.id;
            m.senderName = sender.toUpper();
            inputs.messages.append(std::move(m));
        }
        list->setInputs(inputs);
        test::drainEvents();
    };
    auto expectOwnAvatars = [this](const QStringList& senders) {
        int heads = 0;
        for (MessageBubble* bubble : list->findChildren<MessageBubble*>()) {
            if (!bubble->isVisible())
                continue; // a spare
            const QList<PersonAvatar*> avatars = bubble->findChildren<PersonAvatar*>(QString(), Qt::FindDirectChildrenOnly);
            ASSERT_LE(avatars.size(), 1) << "one avatar a row";
            const PersonAvatar* avatar = avatars.isEmpty() ? nullptr : avatars.first();
            const ChatMessage& m = bubble->inputs().message;
            if (!bubble->inputs().showAvatar) {
                EXPECT_FALSE(avatar && avatar->isVisible()) << qPrintable(m.id);
                continue;
            }
            ++heads;
            ASSERT_TRUE(avatar && avatar->isVisible()) << qPrintable(m.id);
            EXPECT_TRUE(senders.contains(m.senderId));
            EXPECT_EQ(avatar->config().id, m.senderId) << qPrintable(m.id);
            EXPECT_EQ(avatar->config().name, m.senderName) << qPrintable(m.id);
        }
        EXPECT_GT(heads, 1);
    };
    showRoom(QStringLiteral("r1"), {QStringLiteral("bob"), QStringLiteral("ann")});
    expectOwnAvatars({QStringLiteral("bob"), QStringLiteral("ann")});
    showRoom(QStringLiteral("r2"), {QStringLiteral("cy"), QStringLiteral("dee"), QStringLiteral("eve")});
    expectOwnAvatars({QStringLiteral("cy"), QStringLiteral("dee"), QStringLiteral("eve")});
}

// A switch binds only the rows on screen in its own turn; the margin above them (and the
// destruction of what the rows showed before) follows the first frame, with the newest
// row still exactly at the bottom. A scroll up before
// then finds its rows at once.
TEST_F(MessageListRowLayoutTest, ARoomsFirstFrameBindsOnlyTheRowsOnScreen)
{
    show(QStringLiteral("r1"), 40);
    KeyedList* rows = list->list();
    const QRect viewport = rows->viewport()->rect();
    const auto rowsAbove = [&] {
        int above = 0;
        for (const QString& key : rows->liveKeys())
            above += rows->rowRect(key).bottom() < 0;
        return above;
    };
    ASSERT_GT(rowsAbove(), 0) << "a settled room holds rows past the screen";

    const MessageListInputs second = inputsFor(QStringLiteral("r2"), 40);
    const QString newest = second.messages.constLast().id;
    list->setInputs(second);
    EXPECT_EQ(rowsAbove(), 0);
    for (const QString& key : rows->liveKeys())
        EXPECT_TRUE(rows->rowRect(key).intersects(viewport)) << qPrintable(key);
    EXPECT_TRUE(rowsCoverViewport());
    ASSERT_TRUE(rows->rowForKey(newest));
    EXPECT_EQ(rows->rowRect(newest).bottom(), viewport.bottom());
    const RetiredRowContents& retired = *list->bubbleContext().retiredContents;
    EXPECT_GT(retired.size(), 0) << "the rows' old texts wait for the frame";

    test::drainEvents();
    EXPECT_EQ(retired.size(), 0);
    EXPECT_GT(rowsAbove(), 0) << "the margin follows the frame";
    EXPECT_TRUE(rows->isAtBottom());
    EXPECT_EQ(rows->rowRect(newest).bottom(), viewport.bottom());

    // Scrolled up in the switch's own turn, before the frame is out.
    list->setInputs(inputsFor(QStringLiteral("r3"), 40));
    QScrollBar* bar = rows->verticalScrollBar();
    bar->setValue(bar->value() - viewport.height() / 3);
    EXPECT_TRUE(rowsCoverViewport());
    EXPECT_FALSE(rows->isAtBottom());
    test::drainEvents();
    EXPECT_TRUE(rowsCoverViewport());
}

// Visiting room after room holds the texts of the room shown and only the most
// recent of the rooms left: going back to the room just left shapes nothing.
TEST_F(MessageListRowLayoutTest, RoomsLeftBehindKeepOnlyTheirMostRecentTexts)
{
    const MessageTextLayouts& layouts = *list->bubbleContext().textLayouts;
    constexpr int perRoom = 15;
    const int kept = MessageTextLayouts::kKeptAcrossRooms;
    const int rooms = kept / perRoom + 3;
    for (int r = 1; r <= rooms; ++r)
        show(QStringLiteral("v%1").arg(r), perRoom);
    EXPECT_EQ(layouts.size(), kept + perRoom) << "the shown room's texts beside the kept ones";

    show(QStringLiteral("v%1").arg(rooms - 1), perRoom);
    EXPECT_EQ(layouts.size(), kept) << "the room just left came back from the kept texts";
}

// A room drawn again binds only the rows whose values changed: a bind lays the
// message out again. What rows read besides their own inputs (the viewer, the
// room's people, a redraw asked for) binds every row again.
TEST_F(MessageListRowLayoutTest, ADrawingBindsOnlyTheRowsWhoseValuesChanged)
{
    MessageListInputs inputs;
    inputs.room = detailTestRoom("r1");
    inputs.loadState = ChatLoadState::loadedNonEmpty;
    inputs.currentUserId = QStringLiteral("me");
    for (int n = 1; n <= 5; ++n)
        inputs.messages.append(detailTestMessage(QStringLiteral("r1"), n, n % 2 ? "bob" : "me"));
    list->setInputs(inputs);
    test::drainEvents();
    auto bubbleOf = [this](const QString& id) -> MessageBubble* {
        QWidget* row = list->list()->rowForKey(id);
        return row ? row->findChild<MessageBubble*>() : nullptr;
    };
    auto bindings = [&] {
        QMap<QString, int> out;
        for (const ChatMessage& m : std::as_const(inputs.messages))
            if (MessageBubble* bubble = bubbleOf(m.id))
                out.insert(m.id, bubble->bindings());
        return out;
    };
    ASSERT_EQ(bindings().size(), 5);

    struct Case
    {
        const char* name;
        std::function<void()> change;
        QStringList rebound; // empty: none; "*": every row
    };
    const QString third = inputs.messages[2].id;
    const QString last = inputs.messages[4].id;
    const QList<Case> cases{
        {"equal values in new lists", [&] { inputs.messages = QList<ChatMessage>(inputs.messages.cbegin(), inputs.messages.cend()); }, {}},
        {"one message edited", [&] { inputs.messages[2].content = QStringLiteral("edited"); }, {third}},
        {"the unread divider placed", [&] { inputs.unreadCount = 1; inputs.unreadAnchorId = last; }, {last}},
        {"another viewer", [&] { inputs.currentUserId = QStringLiteral("bob"); }, {QStringLiteral("*")}},
        {"the room's people known", [&] { ChatParticipant bob; bob.id = QStringLiteral("bob"); bob.name = QStringLiteral("Bob"); inputs.participants = {bob}; }, {QStringLiteral("*")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QMap<QString, int> before = bindings();
        c.change();
        list->setInputs(inputs);
        test::drainEvents();
        const QMap<QString, int> after = bindings();
        ASSERT_EQ(after.size(), 5);
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            const bool expected = c.rebound.contains(QStringLiteral("*")) || c.rebound.contains(it.key());
            EXPECT_EQ(after.value(it.key()) > it.value(), expected) << qPrintable(it.key());
        }
    }
    // The edited text shows; the row under the divider stands below it.
    EXPECT_EQ(bubbleOf(third)->inputs().message.content, QStringLiteral("edited"));
    EXPECT_GT(bubbleOf(last)->y(), 0);
}

// Every change of the room binds the shown rows again; a PDF whose page cannot be
// drawn keeps its card, so its file is fetched once and not on every bind.
TEST_F(MessageListRowLayoutTest, AnUnrenderablePdfIsFetchedOnceWhileItsRowIsBoundAgain)
{
    test::HttpTestServer server;
    server.setHandler([](const test::HttpTestServer::Request&) { return test::HttpTestServer::Reply::text(200, "no PDF"); });
    list->bubbleContext().media.fetchBytes = [](QString address, std::optional<QString> mediaId) {
        return fetchMediaBytes(nullptr, std::move(address), std::move(mediaId));
    };
    MessageListInputs inputs;
    inputs.room = detailTestRoom("r1");
    inputs.loadState = ChatLoadState::loadedNonEmpty;
    inputs.currentUserId = QStringLiteral("me");
    ChatMessage file = detailTestMessage(QStringLiteral("r1"), 1);
    file.messageType = MessageType::file;
    file.content = QStringLiteral("Q3 plan.pdf");
    file.fileName = QStringLiteral("Q3 plan.pdf");
    file.fileUrl = server.url(QStringLiteral("/files/q3.pdf")).toString();
    file.fileSize = 1024;
    inputs.messages = {detailTestMessage(QStringLiteral("r1"), 2), file};
    list->setInputs(inputs);
    ASSERT_TRUE(test::pumpUntil([&] {
        auto* card = list->findChild<FileCard*>();
        return card && card->thumbnail() && card->thumbnail()->failed();
    }));
    QPointer<FileCard> card = list->findChild<FileCard*>();
    ASSERT_EQ(server.requests().size(), 1);

    for (int round = 1; round <= 4; ++round) {
        inputs.unreadCount = round;
        inputs.messages[0].content = QStringLiteral("edited %1").arg(round);
        list->setInputs(inputs);
        test::drainEvents();
    }
    EXPECT_EQ(list->findChild<FileCard*>(), card.data());
    EXPECT_EQ(server.requests().size(), 1);

    // Another address is another file: its card loads it.
    inputs.messages[1].fileUrl = server.url(QStringLiteral("/files/q3-v2.pdf")).toString();
    list->setInputs(inputs);
    ASSERT_TRUE(test::pumpUntil([&] { return server.requests().size() == 2; }));
}

// A room not open yet has its newest texts laid out ahead, at the width its rows get: opening
// it shapes only what lies past them, and its rows stand as they would have otherwise.
TEST_F(MessageListRowLayoutTest, TextsLaidOutAheadAreTheOnesTheRoomOpensWith)
{
    show(QStringLiteral("r1"), 60);
    constexpr int kCount = 40;
    // The cache keeps the newest first: what is laid out ahead goes by time, not by place.
    QList<ChatMessage> newestFirst = inputsFor(QStringLiteral("r2"), kCount).messages;
    std::reverse(newestFirst.begin(), newestFirst.end());
    MessageCacheNotifier& cache = scope->read(messageCacheNotifierProvider);
    cache.setCacheFor(QStringLiteral("r2"), newestFirst);

    const MessageTextLayouts& ahead = *list->bubbleContext().textLayouts->ahead();
    const int shownLayouts = list->bubbleContext().textLayouts->size();
    EXPECT_FALSE(list->layOutAhead(QStringLiteral("r1"))) << "the open room has its rows";
    EXPECT_FALSE(list->layOutAhead(QStringLiteral("nowhere"))) << "nothing cached, nothing to do";
    EXPECT_TRUE(list->layOutAhead(QStringLiteral("r2")));
    const int laidOut = ahead.size();
    EXPECT_GT(laidOut, 5);
    EXPECT_LT(laidOut, kCount) << "a screenful, not the whole room";
    EXPECT_FALSE(list->layOutAhead(QStringLiteral("r2"))) << "laid out already at this width";
    EXPECT_EQ(list->bubbleContext().textLayouts->size(), shownLayouts) << "the shown room's layouts stay as they were";

    const auto opened = [&](const QString& roomId) {
        const qint64 before = MessageTextPart::charactersBuilt();
        list->setInputs(inputsFor(roomId, kCount));
        const qint64 built = MessageTextPart::charactersBuilt() - before;
        test::drainEvents();
        QList<int> heights;
        for (const QString& key : list->list()->visibleKeys())
            heights << list->list()->rowRect(key).height();
        return std::pair{built, heights};
    };
    const auto [builtWithAhead, heightsWithAhead] = opened(QStringLiteral("r2"));
    const auto [builtWithout, heightsWithout] = opened(QStringLiteral("r3"));
    ASSERT_FALSE(heightsWithout.isEmpty());
    EXPECT_EQ(builtWithAhead, 0) << "every text on show was laid out ahead";
    EXPECT_GT(builtWithout, 0);
    EXPECT_EQ(heightsWithAhead, heightsWithout);

    // A new newest text is laid out ahead again.
    ChatMessage later = detailTestMessage(QStringLiteral("r2"), kCount + 1);
    later.id = QStringLiteral("r2-later");
    cache.append(QStringLiteral("r2"), later);
    EXPECT_TRUE(list->layOutAhead(QStringLiteral("r2")));
}

} // namespace
} // namespace tolvik

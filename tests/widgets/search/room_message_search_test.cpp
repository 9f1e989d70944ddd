#include "models/chat/rooms/chat_room.h"
#include "models/search/chat_list_filter.h"
#include "support/fakes/fake_clock.h"
#include "support/pump_until.h"
#include "widgets/search/message_snippet_row.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/search/room_message_search.h"

#include <gtest/gtest.h>

#include <qcoro/qcorotimer.h>

#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

#include <memory>

namespace tolvik {
namespace {

ChatMessage roomSearchMessage(const QString& id, const QString& content = QStringLiteral("hello"))
{
    ChatMessage message;
    message.id = id;
    message.senderName = QStringLiteral("Bo Berg");
    message.content = content;
    message.createdAt = Instant::fromSeconds(1741348800); // 7 Mar 2025, 12:00 UTC
    return message;
}

// A backend stand-in for one room: records each ask and answers when told.
struct RoomSearchFake
{
    struct Ask
    {
        QString roomId;
        QString query;
        int limit = 0;
        std::shared_ptr<QList<ChatMessage>> answer = std::make_shared<QList<ChatMessage>>();
        std::shared_ptr<bool> answered = std::make_shared<bool>(false);
        std::shared_ptr<bool> fail = std::make_shared<bool>(false);
    };
    QList<Ask> asks;

    RoomMessageSearch::SearchMessages fn()
    {
        return [this](QString roomId, QString query, int limit) { return run(roomId, query, limit); };
    }
    QCoro::Task<QList<ChatMessage>> run(QString roomId, QString query, int limit)
    {
        Ask ask{roomId, query, limit};
        asks.append(ask);
        const auto answered = ask.answered;
        const auto answer = ask.answer;
        const auto fail = ask.fail;
        while (!*answered)
            co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        if (*fail)
            throw std::runtime_error("refused");
        co_return *answer;
    }
    void answer(int index, QList<ChatMessage> messages, bool fail = false)
    {
        *asks[index].answer = std::move(messages);
        *asks[index].fail = fail;
        *asks[index].answered = true;
    }
};

class RoomMessageSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setAttribute(Qt::WA_DontShowOnScreen);
        auto* layout = new QVBoxLayout(&window);
        bar = new RoomMessageSearch(QStringLiteral("r1"), [this](const QString& id) { jumps.append(id); },
                                    [this] {
                                        ++closes;
                                        bar->deleteLater();
                                    },
                                    fake.fn());
        layout->addWidget(bar);
        layout->addStretch(1);
        window.resize(500, 500);
        window.show();
        QCoreApplication::processEvents();
    }
    void type(const QString& text)
    {
        QLineEdit* editor = bar->field()->editor();
        editor->selectAll();
        if (text.isEmpty())
            QTest::keyClick(editor, Qt::Key_Backspace);
        else
            QTest::keyClicks(editor, text);
    }
    void settle() { test::pumpUntil([] { return false; }, 30); }

    test::FakeClock clock;
    RoomSearchFake fake;
    QWidget window;
    QPointer<RoomMessageSearch> bar;
    QStringList jumps;
    int closes = 0;
};

TEST_F(RoomMessageSearchTest, ChangesWithinTheWaitAskOnlyForTheLastTextAndAJumpCloses)
{
    EXPECT_EQ(bar->objectName(), QStringLiteral("room_search_r1"));
    EXPECT_EQ(bar->field()->editor()->placeholderText(), QStringLiteral("Search messages..."));
    type(QStringLiteral("pla"));
    clock.advanceMs(200);
    // During the wait the line already shows.
    EXPECT_TRUE(bar->showsNoMessages());
    type(QStringLiteral(" plan "));
    clock.advanceMs(299);
    EXPECT_TRUE(fake.asks.isEmpty());
    clock.advanceMs(1);
    ASSERT_EQ(fake.asks.size(), 1);
    EXPECT_EQ(fake.asks[0].roomId, QStringLiteral("r1"));
    EXPECT_EQ(fake.asks[0].query, QStringLiteral("plan"));
    EXPECT_EQ(fake.asks[0].limit, 50);
    EXPECT_TRUE(bar->isLoading());
    EXPECT_FALSE(bar->showsNoMessages());

    QList<ChatMessage> many;
    for (int i = 0; i < 60; ++i)
        many.append(roomSearchMessage(QStringLiteral("m%1").arg(i)));
    fake.answer(0, many);
    ASSERT_TRUE(test::pumpUntil([&] { return !bar->isLoading(); }));
    ASSERT_EQ(bar->rows().size(), 50);
    EXPECT_EQ(bar->rows()[0]->message().id, QStringLiteral("m0"));
    EXPECT_EQ(bar->rows()[0]->senderText(), QStringLiteral("Bo Berg"));

    MessageSnippetRow* row = bar->rows()[3];
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(jumps, QStringList{QStringLiteral("m3")});
    EXPECT_EQ(closes, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(bar.isNull());
}

TEST_F(RoomMessageSearchTest, ClearingDropsTheLateAnswerAndFailuresReadAsNoMessages)
{
    type(QStringLiteral("launch"));
    clock.advanceMs(300);
    ASSERT_EQ(fake.asks.size(), 1);
    type(QString());
    EXPECT_FALSE(bar->isLoading());
    EXPECT_TRUE(bar->results().isEmpty());
    EXPECT_FALSE(bar->showsNoMessages());
    fake.answer(0, {roomSearchMessage(QStringLiteral("late"))});
    settle();
    EXPECT_TRUE(bar->rows().isEmpty());

    // Earlier results stay listed while the next search waits; a refusal shows none.
    type(QStringLiteral("a"));
    clock.advanceMs(300);
    fake.answer(1, {roomSearchMessage(QStringLiteral("m1"))});
    ASSERT_TRUE(test::pumpUntil([&] { return bar->rows().size() == 1; }));
    type(QStringLiteral("ab"));
    EXPECT_EQ(bar->rows().size(), 1);
    clock.advanceMs(300);
    fake.answer(2, {}, true);
    ASSERT_TRUE(test::pumpUntil([&] { return !bar->isLoading(); }));
    EXPECT_TRUE(bar->rows().isEmpty());
    EXPECT_TRUE(bar->showsNoMessages());
}

TEST(MessageSnippetRow, ShowsSenderDayAndOneLinePreview)
{
    ChatMessage message = roomSearchMessage(QStringLiteral("m1"), QStringLiteral("**Ship** it\nnow"));
    int taps = 0;
    MessageSnippetRow row(message);
    QObject::connect(&row, &MessageSnippetRow::tapped, [&] { ++taps; });
    EXPECT_EQ(row.dayText(), QStringLiteral("Mar 7"));
    EXPECT_FALSE(row.previewText().contains(QLatin1Char('\n')));
    EXPECT_FALSE(row.previewText().contains(QStringLiteral("**")));
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(taps, 1);
}

TEST(ChatListFilter, NamesFirstThenRoomsOfMatchingThreads)
{
    const auto room = [](const char* id, const char* name, const char* parent = nullptr, const char* root = nullptr) {
        ChatRoom r;
        r.id = QString::fromLatin1(id);
        r.name = QString::fromLatin1(name);
        if (parent)
            r.parentRoomId = QString::fromLatin1(parent);
        if (root)
            r.rootRoomId = QString::fromLatin1(root);
        return r;
    };
    const QList<ChatRoom> rooms = {
        room("A", "Alpha"),
        room("B", "Beta"),
        room("C", "Gamma"),
        room("T", "beta plan", "A", "A"),
        room("N", "nested roadmap", "T", "C"), // its root, not its parent, matches
    };
    const auto label = [](const ChatRoom& r) { return r.name.value_or(QString()); };
    const auto ids = [&](const QString& query) {
        QStringList out;
        for (const ChatRoom& r : filterChatListRooms(rooms, query, label))
            out.append(r.id);
        return out;
    };
    EXPECT_EQ(ids(QStringLiteral("PLAN")), QStringList{QStringLiteral("A")});
    EXPECT_EQ(ids(QStringLiteral("beta")), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_EQ(ids(QStringLiteral("roadmap")), QStringList{QStringLiteral("C")});
    EXPECT_EQ(ids(QStringLiteral("  ")), (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_EQ(ids(QStringLiteral("zzz")), QStringList());
}

} // namespace
} // namespace tolvik

#include "screens/chat/widgets/message_list_view.h"

#include "screens/chat/chat_detail_test_fixture.h"
#include "widgets/chat/message_bubble.h"
#include "widgets/chat/message_text_layouts.h"
#include "widgets/common/keyed_list.h"

#include "support/http_test_server.h"
#include "support/pump_until.h"
#include "widgets/chat_media/file_card.h"
#include "widgets/chat_media/pdf_first_page_thumbnail.h"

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
        list->setInputs(inputs);
        test::drainEvents();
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

// Every change of the room binds the shown rows again; a PDF whose page cannot be
// drawn keeps its card, so its file is fetched once and not on every bind.
TEST_F(MessageListRowLayoutTest, AnUnrenderablePdfIsFetchedOnceWhileItsRowIsBoundAgain)
{
    test::HttpTestServer server;
    server.setHandler([](const test::HttpTestServer::Request&) { return test::HttpTestServer::Reply::text(200, "no PDF"); });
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

} // namespace
} // namespace tolvik

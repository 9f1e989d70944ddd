#include "galleries/chat/chat_room_rows_gallery.h"

#include "core/theme/theme_controller.h"
#include "galleries/kit/gallery_page.h"
#include "widgets/chat/transcript/aside_marker.h"
#include "widgets/chat/transcript/chat_card_frame.h"
#include "widgets/chat/transcript/detail_message_line.h"
#include "widgets/chat/transcript/room_event.h"
#include "widgets/search/message_snippet_row.h"

#include <QDateTime>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

namespace tolvik {

namespace {

ChatMessage chatRoomRowsMessage(const QString& content, std::optional<Json> metadata = std::nullopt)
{
    ChatMessage message;
    message.id = QStringLiteral("gallery");
    message.roomId = QStringLiteral("room");
    message.messageType = MessageType::system;
    message.content = content;
    message.metadata = std::move(metadata);
    return message;
}

RoomEvent* chatRoomRowsEvent(ChatMessage message, bool opensRun)
{
    RoomEvent::Inputs inputs;
    inputs.message = std::move(message);
    inputs.opensRun = opensRun;
    inputs.windowWidth = 900;
    inputs.hooks.storedRoomName = [](const QString& id) -> std::optional<QString> {
        return id == QLatin1String("dm") ? std::optional<QString>(QStringLiteral("Bo Berg")) : std::nullopt;
    };
    return new RoomEvent(std::move(inputs));
}

Json chatRoomRowsMoved(const char* toRoom)
{
    return Json{{"system_event", "thread_moved"},
                {"thread_moved", {{"thread_id", "t1"}, {"to_room_id", toRoom}, {"call_session_pk", "c1"}}}};
}

} // namespace

std::unique_ptr<QWidget> createChatRoomRowsGallery()
{
    auto page = makeGalleryPage(QStringLiteral("chatRoomRowsGallery"), QSize(900, 900));
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(chatRoomRowsEvent(chatRoomRowsMessage(QStringLiteral("Ann Lee added Bo Berg to the group")), true));
    column->addWidget(chatRoomRowsEvent(
        chatRoomRowsMessage(QStringLiteral("**Weekly digest** is ready.\n\n- 4 tasks closed\n- Read the "
                                           "[Q3 plan](document:d1) and [the fix](task:t1)")),
        false));
    column->addWidget(chatRoomRowsEvent(chatRoomRowsMessage(QStringLiteral("moved"), chatRoomRowsMoved("dm")), false));
    column->addWidget(
        chatRoomRowsEvent(chatRoomRowsMessage(QStringLiteral("moved"), chatRoomRowsMoved("gone")), false));
    column->addWidget(new DetailMessageLine(QStringLiteral("\n\nSearched 12 documents for \"roadmap\"\nmore"), false));
    column->addWidget(new DetailMessageLine(QStringLiteral("Searched 12 documents"), true));

    ChatMessage snippet;
    snippet.id = QStringLiteral("p1");
    snippet.senderName = QStringLiteral("Bo Berg");
    snippet.content = QStringLiteral("Let's **ship** the report on Friday, after the review");
    snippet.createdAt = Instant::fromMillis(QDateTime(QDate(2026, 3, 7), QTime(12, 0)).toMSecsSinceEpoch());
    column->addWidget(new MessageSnippetRow(snippet));
    column->addWidget(new AsideMarker);

    auto* title = new QLabel(QStringLiteral("Decision: ship on Friday"));
    auto* body = new QLabel(QStringLiteral("Ann and Bo agreed in the thread."));
    column->addWidget(new ChatCardFrame({title, body}, 6), 0, Qt::AlignLeft);
    column->addStretch(1);
    return page;
}

} // namespace tolvik

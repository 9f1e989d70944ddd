#include "galleries/chat/embed_cards_gallery.h"

#include "core/theme/theme_controller.h"
#include "models/chat/messages/chat_message.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/threads/message_thread_offers.h"
#include "utils/json/json.h"
#include "widgets/chat/transcript/embed_room_cards.h"
#include "widgets/ui/text/plain_text_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStringList>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QLabel* embedGalleryCaption(const QString& text)
{
    return plainTextLabel(text, ColorRole::TextSecondary, 12, true);
}

// One line per case: the thread actions its message offers.
QString embedGalleryOffers(const ChatRoom& room, const ChatMessage& message, bool movesOn)
{
    QStringList rows;
    if (offersReplyInThread(&room, message, false))
        rows << QStringLiteral("Reply in thread");
    const ChatRoom* moves = roomOfferingMoves(movesOn, &room);
    if (offersMoveToThread(moves, message, false))
        rows << QStringLiteral("Move to thread…");
    if (offersRemoveFromThread(moves, message))
        rows << QStringLiteral("Remove from this thread");
    return rows.isEmpty() ? QStringLiteral("(nothing)") : rows.join(QStringLiteral(" · "));
}

QWidget* embedGalleryOfferRows()
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    ChatRoom thread;
    thread.id = QStringLiteral("thread");
    thread.type = ChatRoomType::group;
    thread.parentRoomId = QStringLiteral("parent");
    thread.sourceMessageId = QStringLiteral("source");
    thread.threadDepth = 1;
    ChatRoom deep = thread;
    deep.threadDepth = 5;
    ChatMessage own;
    own.id = QStringLiteral("m1");
    own.roomId = thread.id;
    ChatMessage placed = own;
    placed.roomId = QStringLiteral("parent");
    ChatMessage sending = own;
    sending.status = MessageStatus::pending;
    const struct
    {
        const char* label;
        ChatRoom room;
        ChatMessage message;
        bool movesOn;
    } cases[] = {
        {"Written in the thread", thread, own, true},
        {"Placed from the parent", thread, placed, true},
        {"Still sending", thread, sending, true},
        {"Thread at depth 5", deep, own, true},
        {"Moves switched off", thread, placed, false},
    };
    for (const auto& c : cases) {
        column->addWidget(plainTextLabel(QString::fromUtf8(c.label) + QStringLiteral(": ")
                                             + embedGalleryOffers(c.room, c.message, c.movesOn),
                                         ColorRole::TextPrimary, 13));
    }
    return box;
}

} // namespace

EmbedCardsGallery::EmbedCardsGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("embedCardsGallery"));
    resize(720, 900);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);

    column->addWidget(embedGalleryCaption(QStringLiteral("Offer cards")));
    const Json full{{"embed_card",
                     {{"kind", "offer"},
                      {"title", "Team plan for Harbour Bakery"},
                      {"fields", Json::array({Json{{"label", "Seats"}, {"value", "12"}},
                                              Json{{"label", "Billing"}, {"value", "Yearly, invoiced in advance"}},
                                              Json{{"label", "Price per seat"}, {"value", "€8 a month"}}})},
                      {"note", "Valid until the end of the month."}}}};
    const Json bare{{"embed_card", {{"kind", "offer"}, {"title", "Free onboarding call"}}}};
    for (const Json* metadata : {&full, &bare}) {
        if (const std::optional<EmbedOffer> offer = EmbedOffer::fromMetadata(metadata)) {
            auto* card = new EmbedOfferCard(*offer);
            card->setMaximumWidth(420);
            column->addWidget(card);
        }
    }

    column->addWidget(embedGalleryCaption(QStringLiteral("Record strips")));
    EmbedThreadRecord lead;
    lead.kind = QStringLiteral("lead");
    lead.id = QStringLiteral("L-204");
    lead.label = QStringLiteral("Harbour Bakery: 12 seats, yearly");
    lead.status = EmbedRecordStatus{QStringLiteral("Qualified"), QStringLiteral("success")};
    EmbedThreadRecord ticket;
    ticket.kind = QStringLiteral("ticket");
    ticket.id = QStringLiteral("T-9931");
    column->addWidget(new EmbedRecordStrip(lead));
    column->addWidget(new EmbedRecordStrip(ticket));

    column->addWidget(embedGalleryCaption(QStringLiteral("Memory section")));
    EmbedRoomInfo info;
    info.companyName = QStringLiteral("Harbour Bakery");
    info.memoryPaths = QList<EmbedMemoryFile>{
        {QStringLiteral("/memories/companies/harbour/profile.md"), QStringLiteral("doc-1")},
        {QStringLiteral("/memories/companies/harbour/pricing.md"), QStringLiteral("doc-2")},
        {QStringLiteral("/memories/rooms/site-chat/notes.md"), QStringLiteral("doc-3")},
    };
    auto* memory = new EmbedMemorySection(info, [](const QString&) {});
    memory->setMaximumWidth(360);
    column->addWidget(memory);

    column->addWidget(embedGalleryCaption(QStringLiteral("Thread actions offered")));
    column->addWidget(embedGalleryOfferRows());
    column->addStretch(1);
}

void EmbedCardsGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik

#include "galleries/rooms/move_panels_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "galleries/kit/gallery_sample_records.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chat/views/picking/move_messages_panel.h"
#include "screens/chat/views/threads/move_thread_panel.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/ui/text/app_input.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

ChatRoom movePanelsGalleryRoom(const QString& id, const QString& name, std::optional<QString> parent,
                               const QString& last, bool inherits = true)
{
    ChatRoom room = gallerySampleRoom(id, name, QStringLiteral("acme"));
    room.parentRoomId = std::move(parent);
    room.inheritsMembership = inherits;
    room.lastMessageContent = last;
    return room;
}

QList<ChatRoom> movePanelsGalleryRooms()
{
    const QString launch = QStringLiteral("g-launch");
    return {movePanelsGalleryRoom(launch, QStringLiteral("Launch"), std::nullopt, QStringLiteral("Press kit is ready")),
            movePanelsGalleryRoom(QStringLiteral("g-budget"), QStringLiteral("Budget"), launch,
                                  QStringLiteral("Numbers by Friday")),
            movePanelsGalleryRoom(QStringLiteral("g-press"), QStringLiteral("Press kit"), launch,
                                  QStringLiteral("Logo files attached")),
            movePanelsGalleryRoom(QStringLiteral("g-board"), QStringLiteral("Board prep"), launch,
                                  QStringLiteral("Draft deck"), false),
            movePanelsGalleryRoom(QStringLiteral("g-design"), QStringLiteral("Design review"), std::nullopt,
                                  QStringLiteral("New mocks are up")),
            movePanelsGalleryRoom(QStringLiteral("g-ops"), QStringLiteral("Ops rota"), std::nullopt,
                                  QStringLiteral("Swapping Friday with Ana"))};
}

QList<ChatMessage> movePanelsGalleryMessages()
{
    QList<ChatMessage> messages;
    for (int i = 1; i <= 3; ++i) {
        ChatMessage m;
        m.id = QStringLiteral("g-m%1").arg(i);
        m.roomId = QStringLiteral("g-launch");
        m.content = QStringLiteral("Quarterly numbers, part %1").arg(i);
        messages.append(m);
    }
    return messages;
}

AccessPreview movePanelsGalleryPreview(int gaining, int losing)
{
    AccessPreview preview;
    for (int i = 0; i < gaining; ++i)
        preview.actorsGainingAccess.append(QStringLiteral("g-gain-%1").arg(i));
    for (int i = 0; i < losing; ++i)
        preview.actorsLosingAccess.append(QStringLiteral("g-lose-%1").arg(i));
    preview.messagesBecomingVisible = gaining > 0 ? 3 : 0;
    return preview;
}

// Fixture answers arrive at once.
QCoro::Task<AccessPreview> movePanelsGalleryAnswer(AccessPreview preview)
{
    co_return preview;
}

} // namespace

MovePanelsGallery::MovePanelsGallery(const QString& look)
    : _root(std::make_unique<StateContainer>()),
      _state(std::make_unique<StateContainer>(
          *_root, std::vector<ProviderOverride>{
                      chatViewerIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("me"))),
                      chatRoomsProvider.overrideWithValue(movePanelsGalleryRooms().mid(4)),
                  }))
{
    setObjectName(QStringLiteral("move_panels_gallery"));
    resize(900, 820);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
    _root->read(roomsNotifierProvider).setRooms(movePanelsGalleryRooms());
    const QList<ChatRoom> rooms = movePanelsGalleryRooms();

    AdaptivePanel* panel = nullptr;
    if (look == QLatin1String("thread")) {
        auto* body = new MoveThreadPanel(*_state, rooms.at(1));
        body->setPreviewAsk([](QString, QString) { return movePanelsGalleryAnswer(movePanelsGalleryPreview(2, 0)); });
        body->choose(QStringLiteral("g-ops"));
        panel = body->intoAdaptivePanel();
    } else {
        auto* body = new MoveMessagesPanel(*_state, rooms.first(), movePanelsGalleryMessages());
        const bool newThread = look == QLatin1String("new_thread");
        body->setPreviewAsk([newThread](QStringList, MoveTarget) {
            return movePanelsGalleryAnswer(movePanelsGalleryPreview(newThread ? 0 : 1, newThread ? 2 : 0));
        });
        if (newThread) {
            body->chooseTarget(QString::fromLatin1(kMoveToNewThreadId));
            body->titleField()->setText(QStringLiteral("Q3 numbers"));
            body->setPrivateThread(true);
        } else {
            body->chooseTarget(QStringLiteral("g-board"));
        }
        panel = body->intoAdaptivePanel();
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 20, 40, 20);
    column->addWidget(panel, 0, Qt::AlignCenter);
}

MovePanelsGallery::~MovePanelsGallery()
{
    // The panels read the containers until they go.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

void MovePanelsGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik

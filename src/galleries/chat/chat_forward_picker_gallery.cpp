#include "galleries/chat/chat_forward_picker_gallery.h"

#include "core/theme/theme_controller.h"
#include "galleries/kit/gallery_sample_records.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/threads/thread_derivations.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/state/state_container.h"
#include "screens/chat/views/picking/forward_to_screen.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvik {

namespace {

ChatRoom forwardGalleryRoom(const QString& id, const QString& name, const QString& last,
                            std::optional<QString> parent = std::nullopt)
{
    ChatRoom room = gallerySampleRoom(id, name, std::nullopt);
    room.parentRoomId = std::move(parent);
    if (!last.isEmpty())
        room.lastMessageContent = last;
    return room;
}

// A soft landscape for the note's thumbnail.
QImage forwardGalleryPicture()
{
    QImage image(80, 80, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 80);
    sky.setColorAt(0, QColor(0x7F, 0xB8, 0xE8));
    sky.setColorAt(1, QColor(0xF4, 0xD6, 0xA0));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x4E, 0x8B, 0x5A));
    painter.drawEllipse(QRectF(-20, 50, 120, 60));
    return image;
}

// The thumbnail as it shows once its picture loaded.
class ForwardGalleryThumbnail final : public QWidget
{
public:
    ForwardGalleryThumbnail() : _picture(forwardGalleryPicture()) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 6, 6);
        painter.setClipPath(clip);
        painter.drawImage(QRectF(rect()), _picture);
    }

private:
    QImage _picture;
};

} // namespace

ChatForwardPickerGallery::ChatForwardPickerGallery()
{
    setObjectName(QStringLiteral("chat_forward_picker_gallery"));
    resize(720, 640);
    const QList<ChatRoom> rooms{
        forwardGalleryRoom(QStringLiteral("launch"), QStringLiteral("Launch"), QStringLiteral("Press kit is ready")),
        forwardGalleryRoom(QStringLiteral("design"), QStringLiteral("Design review"), QStringLiteral("New mocks are up")),
        forwardGalleryRoom(QStringLiteral("ops"), QStringLiteral("Ops rota"), QStringLiteral("Swapping Friday with Ana")),
        forwardGalleryRoom(QStringLiteral("family"), QStringLiteral("Family"), QStringLiteral("See you at 3")),
    };
    ThreadsByParent threads;
    threads.insert(QStringLiteral("launch"),
                   {forwardGalleryRoom(QStringLiteral("t-press"), QStringLiteral("Press kit"), QString(),
                                       QStringLiteral("launch")),
                    forwardGalleryRoom(QStringLiteral("t-budget"), QStringLiteral("Budget"), QString(),
                                       QStringLiteral("launch"))});
    threads.insert(QStringLiteral("ops"), {forwardGalleryRoom(QStringLiteral("t-holiday"), QStringLiteral("Holiday cover"),
                                                              QString(), QStringLiteral("ops"))});
    _root = std::make_unique<StateContainer>();
    _state = std::make_unique<StateContainer>(
        *_root, std::vector<ProviderOverride>{
                    chatViewerIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("me"))),
                    threadsByParentRoomProvider.overrideWithValue(threads)});
    auto* screen = new ForwardToScreen(*_state, rooms, QStringLiteral("family"), {});
    screen->toggleThreads(QStringLiteral("launch"));
    screen->toggleSelected(QStringLiteral("design"));
    screen->toggleSelected(QStringLiteral("t-press"));
    screen->setNote(QStringLiteral("Numbers from this morning's call"));
    screen->setThumbnail(new ForwardGalleryThumbnail);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(screen);
}

ChatForwardPickerGallery::~ChatForwardPickerGallery()
{
    // The widgets read the containers until they go.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
}

} // namespace tolvik

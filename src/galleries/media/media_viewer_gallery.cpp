#include "galleries/media/media_viewer_gallery.h"

#include "models/chat/messages/chat_message.h"
#include "widgets/media_viewer/album_viewer_dialog.h"
#include "widgets/media_viewer/fullscreen_media_viewer.h"

#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// A picture drawn from its address, so the gallery loads nothing.
class MediaViewerGalleryPicture : public QWidget
{
public:
    MediaViewerGalleryPicture(MediaImageRequest request, QWidget* parent)
        : QWidget(parent), _request(std::move(request))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const int seed = int(qHash(_request.url) % 360);
        const QSizeF natural(1600, 1200);
        const QSizeF size = natural.scaled(QSizeF(rect().size()), _request.fit == MediaImageFit::cover
                                                                     ? Qt::KeepAspectRatioByExpanding
                                                                     : Qt::KeepAspectRatio);
        const QRectF box(rect().center().x() - size.width() / 2, rect().center().y() - size.height() / 2,
                         size.width(), size.height());
        QPainter p(this);
        p.setClipRect(rect());
        QLinearGradient fill(box.topLeft(), box.bottomRight());
        fill.setColorAt(0, QColor::fromHsv(seed, 140, 230));
        fill.setColorAt(1, QColor::fromHsv((seed + 60) % 360, 200, 120));
        p.fillRect(box, fill);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 70));
        p.drawEllipse(box.center(), box.width() / 6, box.width() / 6);
    }

private:
    MediaImageRequest _request;
};

ChatMediaItem mediaViewerGalleryItem(int n, const QString& sender, bool mine, ChatMediaType type,
                                     std::optional<QString> caption)
{
    ChatMediaItem item;
    item.messageId = QStringLiteral("gallery-%1").arg(n);
    item.roomId = QStringLiteral("gallery-room");
    item.url = QStringLiteral("https://storage.example/gallery/%1.jpg").arg(n);
    item.type = type;
    item.caption = std::move(caption);
    item.senderName = sender;
    item.isMine = mine;
    item.sentAt = Instant::fromSeconds(1741183620 + n * 3600);
    return item;
}

} // namespace

std::unique_ptr<QWidget> createMediaViewerGallery()
{
    auto page = std::make_unique<QWidget>();
    page->setObjectName(QStringLiteral("mediaViewerGallery"));
    page->resize(1100, 720);
    FullscreenMediaViewerOptions options;
    options.index.items = {
        mediaViewerGalleryItem(1, QStringLiteral("Maya Lund"), false, ChatMediaType::image, std::nullopt),
        mediaViewerGalleryItem(2, QStringLiteral("Maya Lund"), false, ChatMediaType::image,
                               QStringLiteral("The harbour at dawn, before the ferries started")),
        mediaViewerGalleryItem(3, QString(), true, ChatMediaType::image, std::nullopt),
        mediaViewerGalleryItem(4, QStringLiteral("Maya Lund"), false, ChatMediaType::video, std::nullopt),
    };
    options.index.items[1].isStarred = true;
    options.index.initialIndex = 1;
    options.imageBuilder = [](const MediaImageRequest& request, QWidget* parent) -> QWidget* {
        return new MediaViewerGalleryPicture(request, parent);
    };
    using V = MediaViewerAction;
    options.offered = {V::share, V::reply, V::star, V::forward, V::download, V::remove, V::info};
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new FullscreenMediaViewer(std::move(options), page.get()));
    return page;
}

std::unique_ptr<QWidget> createAlbumViewerGallery(bool selecting)
{
    auto page = std::make_unique<QWidget>();
    page->setObjectName(QStringLiteral("albumViewerGallery"));
    page->resize(900, 720);
    AlbumViewerInputs inputs;
    for (int n = 1; n <= 5; ++n) {
        ChatMessage message;
        message.id = QStringLiteral("album-%1").arg(n);
        message.roomId = QStringLiteral("gallery-room");
        message.senderId = n == 2 ? QStringLiteral("gallery-me") : QStringLiteral("gallery-maya");
        message.senderName = QStringLiteral("Maya Lund");
        message.messageType = MessageType::image;
        if (n != 4)
            message.fileUrl = QStringLiteral("https://storage.example/gallery/album-%1.jpg").arg(n);
        message.fileName = QStringLiteral("IMG_20250305_%1.jpg").arg(1400 + n);
        inputs.messages.append(message);
    }
    inputs.initialIndex = 2;
    inputs.currentUserId = QStringLiteral("gallery-me");
    inputs.starredIds = {QStringLiteral("album-3")};
    inputs.imageBuilder = [](const MediaImageRequest& request, QWidget* parent) -> QWidget* {
        return new MediaViewerGalleryPicture(request, parent);
    };
    using A = AlbumViewerAction;
    inputs.offered = {A::download,        A::forward,         A::reply,          A::toggleStar,          A::react,
                      A::deleteForMe, A::forwardMessages, A::downloadMessages, A::deleteMessagesForMe};
    auto* dialog = new AlbumViewerDialog(std::move(inputs), page.get());
    if (selecting) {
        dialog->enterSelectionMode(0);
        dialog->toggleSelection(2);
    }
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(dialog);
    return page;
}

} // namespace tolvik

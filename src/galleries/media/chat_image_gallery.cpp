#include "galleries/media/chat_image_gallery.h"

#include "core/theme/theme_controller.h"
#include "widgets/chat/transcript/message_content_view.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QUrl>

#include <algorithm>

namespace tolvik {

namespace {

// A gradient picture of `size` with a circle, saved as PNG; its file URL.
QString chatImageGalleryPicture(const QTemporaryDir& dir, const QString& name, QSize size, QColor from, QColor to)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    p.fillRect(image.rect(), gradient);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(255, 255, 255, 90));
    p.setPen(Qt::NoPen);
    const int r = std::min(size.width(), size.height()) / 4;
    p.drawEllipse(QPoint(size.width() / 2, size.height() / 2), r, r);
    p.end();
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    image.save(path);
    return QUrl::fromLocalFile(path).toString();
}

ChatMessage chatImageGalleryMessage(const QString& id, const QString& url, const QString& caption = {})
{
    ChatMessage message;
    message.id = id;
    message.roomId = QStringLiteral("room");
    message.messageType = MessageType::image;
    message.content = caption.isEmpty() ? QStringLiteral("📷 Image") : caption;
    if (!url.isEmpty())
        message.fileUrl = url;
    message.createdAt = Instant::fromMillis(1'700'000'000'000);
    return message;
}

} // namespace

ChatImageGallery::ChatImageGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chatImageGallery"));
    resize(900, 1750);
    const AppTokens& tokens = currentTokens();
    const QString wide = chatImageGalleryPicture(_pictures, QStringLiteral("wide"), {800, 600}, QColor(0x2e7d9a),
                                                 QColor(0xf2c14e));
    const QString tall = chatImageGalleryPicture(_pictures, QStringLiteral("tall"), {500, 900}, QColor(0x5b3f8c),
                                                 QColor(0xe07a5f));
    const auto add = [&](ChatMessage message, bool own, auto&& tune) {
        MessageContentInput input(std::move(message), tokens);
        input.isOwn = own;
        input.viewportWidth = 1280;
        tune(input);
        _parts.push_back(buildMessageContent(input));
    };
    const auto plain = [](MessageContentInput&) {};
    // Sent pictures name a plain path: only a "file://" address is still uploading.
    const auto path = [](const QString& url) { return QUrl(url).toLocalFile(); };
    ChatMessage sent = chatImageGalleryMessage(QStringLiteral("g1"), path(wide));
    add(sent, true, [](MessageContentInput& input) { input.statusMark = StatusMark::read; });
    const QString caption = QStringLiteral("The view from the pass, first light");
    add(chatImageGalleryMessage(QStringLiteral("g2"), path(tall), caption),
        true, [](MessageContentInput& input) { input.statusMark = StatusMark::delivered; });
    ChatMessage uploading = chatImageGalleryMessage(QStringLiteral("g3"), wide);
    uploading.status = MessageStatus::pending;
    uploading.fileSize = 1'250'000;
    add(uploading, true, plain);
    add(uploading, true, [](MessageContentInput& input) { input.state.online = false; });
    QList<ChatMessage> album;
    const QColor hues[] = {QColor(0x264653), QColor(0x2a9d8f), QColor(0xe9c46a), QColor(0xf4a261), QColor(0xe76f51),
                           QColor(0x6d597a), QColor(0x355070)};
    for (int i = 0; i < 7; ++i) {
        const QString url = chatImageGalleryPicture(_pictures, QStringLiteral("a%1").arg(i), {400, 400}, hues[i],
                                                    hues[(i + 3) % 7]);
        album.append(chatImageGalleryMessage(QStringLiteral("a%1").arg(i), url));
    }
    for (const int count : {2, 3, 7}) {
        add(album.first(), true, [&album, count](MessageContentInput& input) {
            input.albumMessages = album.mid(0, count);
        });
    }
    add(chatImageGalleryMessage(QStringLiteral("g4"), wide), false, plain); // someone else's local file: refused
    add(chatImageGalleryMessage(QStringLiteral("g5"), QString()), false, plain);
    for (const auto& part : _parts) {
        part->setHost(this);
    }
    relayout();
}

ChatImageGallery::~ChatImageGallery() = default;

void ChatImageGallery::relayout()
{
    _places.clear();
    // Two columns, each part at the content width of a wide window's bubble.
    const int columnWidth = std::max(200, (width() - 48) / 2);
    int y[2] = {16, 16};
    for (std::size_t i = 0; i < _parts.size(); ++i) {
        const int column = y[0] <= y[1] ? 0 : 1;
        const QSize size = _parts[i]->layout(std::min(columnWidth, 420));
        _places.push_back(QRect(QPoint(16 + column * (columnWidth + 16), y[column]), size));
        y[column] += size.height() + 20;
    }
    update();
}

void ChatImageGallery::resizeEvent(QResizeEvent*)
{
    relayout();
}

void ChatImageGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
    for (std::size_t i = 0; i < _parts.size() && i < _places.size(); ++i)
        _parts[i]->paint(painter, _places[i].topLeft());
}

} // namespace tolvik

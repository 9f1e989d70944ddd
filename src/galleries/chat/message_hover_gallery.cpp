#include "galleries/chat/message_hover_gallery.h"

#include "galleries/kit/gallery_backdrop.h"
#include "widgets/chat/transcript/message_bubble.h"
#include "widgets/chat/actions/message_hover_bar.h"
#include "widgets/menus/anchored_menu.h"

#include <QEnterEvent>
#include <QImage>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace tolvik {
namespace {

ChatMessage hoverGalleryMessage(const char* id, const char* sender, const char* name, const char* text, int minute)
{
    ChatMessage m;
    m.id = QString::fromLatin1(id);
    m.roomId = QStringLiteral("gallery-room");
    m.senderId = QString::fromLatin1(sender);
    m.senderName = QString::fromLatin1(name);
    m.content = QString::fromUtf8(text);
    m.status = MessageStatus::read;
    m.createdAt = Instant::fromMicros((qint64(1736970000) + minute * 60) * 1000000);
    return m;
}

class MessageHoverGalleryPane : public GalleryBackdrop
{
public:
    explicit MessageHoverGalleryPane(bool menuOpen) : _menuOpen(menuOpen)
    {
        setObjectName(menuOpen ? QStringLiteral("message_hover_menu_gallery") : QStringLiteral("message_hover_bar_gallery"));
        resize(900, menuOpen ? 560 : 320);
        auto context = std::make_shared<MessageBubbleContext>();
        context->viewerId = QStringLiteral("me");
        context->currentUserName = QStringLiteral("Sam Hill");
        context->callbacks.messageActions = [](const ChatMessage& m) -> std::optional<MessageOptionsRequest> {
            MessageOptionsRequest request;
            request.message = m;
            request.own = m.senderId == QLatin1String("me");
            MessageOptionsActions& a = request.actions;
            const auto none = [](const ChatMessage&) {};
            a.reply = none;
            a.toggleSelection = none;
            a.edit = none;
            a.pin = none;
            a.unpin = none;
            a.star = none;
            a.unstar = none;
            a.info = none;
            a.deleteForEveryone = none;
            a.deleteForMe = none;
            a.react = [](const ChatMessage&, const QString&) {};
            a.replyInThread = none;
            a.forward = none;
            a.share = none;
            a.askWendo = none;
            a.moveToThread = none;
            a.removeFromThread = none;
            return request;
        };
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 48, 24, 24);
        column->setSpacing(0);
        auto addRow = [&](ChatMessage m, bool head) {
            auto* row = new MessageBubble(context, this);
            MessageBubbleInputs in;
            in.message = std::move(m);
            in.showAvatar = head;
            row->bind(std::move(in));
            column->addWidget(row);
            return row;
        };
        addRow(hoverGalleryMessage("g1", "ann", "Ann Lee", "The new flow is live on staging.", 0), true);
        ChatMessage hovered = hoverGalleryMessage("g2", "ann", "Ann Lee", "Totals look right now, checkout is fast.", 1);
        hovered.reactions.insert(QStringLiteral("👍"), {QStringLiteral("me")});
        _hovered = addRow(hovered, false);
        addRow(hoverGalleryMessage("g3", "me", "Sam Hill", "Shipping it after lunch.", 3), true);
        column->addStretch(1);
        hostOverlays();
    }

protected:
    void afterShown() override { hoverRow(); }

private:
    void hoverRow()
    {
        if (!_hovered || _done)
            return;
        _done = true;
        QEnterEvent enter(QPointF(40, 10), QPointF(40, 10), QPointF(40, 10));
        QCoreApplication::sendEvent(_hovered, &enter);
        if (_menuOpen && _hovered->hoverBar())
            _hovered->hoverBar()->menu()->open(std::nullopt, false);
    }

    bool _menuOpen;
    bool _done = false;
    QPointer<MessageBubble> _hovered;
};

// A picture made on the fly, saved as PNG in `dir`; its path.
QString hoverGalleryPicture(const QTemporaryDir& dir)
{
    QImage image(QSize(800, 560), QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 800, 560);
    gradient.setColorAt(0, QColor(0x2e7d9a));
    gradient.setColorAt(1, QColor(0xf2c14e));
    p.fillRect(image.rect(), gradient);
    p.end();
    const QString path = dir.filePath(QStringLiteral("hover-picture.png"));
    image.save(path);
    return path;
}

class MessageImageMoreGalleryPane : public GalleryBackdrop
{
public:
    MessageImageMoreGalleryPane()
    {
        setObjectName(QStringLiteral("message_image_more_gallery"));
        resize(900, 420);
        auto context = std::make_shared<MessageBubbleContext>();
        context->viewerId = QStringLiteral("me");
        context->currentUserName = QStringLiteral("Sam Hill");
        context->callbacks.openOptions = [](const ChatMessage&, const QPoint&) {};
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        // The viewer's own picture: a file of this device may be shown.
        ChatMessage picture = hoverGalleryMessage("p1", "me", "Sam Hill", "📷 Image", 2);
        picture.messageType = MessageType::image;
        picture.fileUrl = hoverGalleryPicture(_pictures);
        _row = new MessageBubble(context, this);
        MessageBubbleInputs in;
        in.message = std::move(picture);
        in.showAvatar = true;
        _row->bind(std::move(in));
        column->addWidget(_row);
        column->addStretch(1);
    }

protected:
    void afterShown() override
    {
        if (!_row)
            return;
        const QPointF at = _row->singleImageRect().center();
        QMouseEvent move(QEvent::MouseMove, at, _row->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(_row, &move);
    }

private:
    QTemporaryDir _pictures;
    QPointer<MessageBubble> _row;
};

} // namespace

std::unique_ptr<QWidget> createMessageHoverGallery(bool menuOpen)
{
    return std::make_unique<MessageHoverGalleryPane>(menuOpen);
}

std::unique_ptr<QWidget> createMessageImageMoreGallery()
{
    return std::make_unique<MessageImageMoreGalleryPane>();
}

} // namespace tolvik

#include "widgets/chat/media/reply_thumbnail.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/chat/media/chat_media_url.h"
#include "models/chat/media/chat_picture_store.h"
#include "utils/async/spawn.h"
#include "widgets/chat/transcript/message_marks.h"
#include "widgets/ui/controls/picture_rect.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <exception>

namespace tolvik {

ReplyThumbnail::ReplyThumbnail(QString imageUrl, QString messageId, const ChatMediaServices& services, QObject* parent)
    : QObject(parent), _imageUrl(std::move(imageUrl)), _messageId(std::move(messageId)), _services(services)
{
    spawn(load(), "load a quoted photo");
}

QCoro::Task<void> ReplyThumbnail::load()
{
    QPointer<ReplyThumbnail> self(this);
    const QString imageUrl = _imageUrl;
    const QString messageId = _messageId;
    const std::shared_ptr<ChatPictureStore> pictures = _services.pictures;
    if (!pictures)
        co_return; // no account's media at hand: the placeholder stays
    QString url = imageUrl;
    if (!messageId.isEmpty()) {
        std::optional<QString> signedUrl;
        try {
            signedUrl = co_await pictures->signedAddress(messageId, imageUrl, true, false);
        } catch (const std::exception&) {
            co_return; // signing failed: the placeholder stays
        }
        if (!self || !signedUrl)
            co_return;
        url = *signedUrl;
    }
    QPixmap pixmap;
    try {
        pixmap.load(co_await pictures->download(url, imageUrl));
    } catch (const std::exception&) {
        pixmap = QPixmap();
    }
    if (!self)
        co_return;
    self->_pixmap = pixmap;
    self->_state = pixmap.isNull() ? State::failed : State::loaded;
    Q_EMIT self->changed();
}

void ReplyThumbnail::paint(QPainter& painter, const QRectF& box) const
{
    const AppTokens& t = currentTokens();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(box, 4, 4);
    painter.setClipPath(clip);
    painter.fillRect(box, t.ink(InkStep::ink08));
    if (_state == State::loaded) {
        // Cover: fill the box, cut what overflows.
        painter.drawPixmap(pictureRect(_pixmap.size(), box), _pixmap, QRectF(_pixmap.rect()));
    } else if (_state == State::failed) {
        const QRectF mark(box.center().x() - 10, box.center().y() - 10, 20, 20);
        paintMessageMark(painter, mark, MessageMark::brokenImage, t.ink(InkStep::ink70));
    }
    painter.restore();
}

} // namespace tolvik

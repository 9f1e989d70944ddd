#pragma once

#include "widgets/chat_media/chat_media_services.h"

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

namespace tolvik {

// The photo of a quoted message: signed for its message when it has an id,
// fetched through the chat image cache under the stable key of its own
// address (so every signature shares one file). A block while it loads or
// when signing fails; a block with a broken-image mark when it cannot load.
class ReplyThumbnail : public QObject
{
    Q_OBJECT

public:
    enum class State { loading, loaded, failed };

    ReplyThumbnail(QString imageUrl, QString messageId, const ChatMediaServices& services, QObject* parent = nullptr);

    State state() const { return _state; }
    const QPixmap& pixmap() const { return _pixmap; }

    // Fills `box` (cover fit, corners of 4), in the current theme's inks.
    void paint(QPainter& painter, const QRectF& box) const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> load();

    QString _imageUrl;
    QString _messageId;
    ChatMediaServices _services;
    State _state = State::loading;
    QPixmap _pixmap;
};

} // namespace tolvik

#include "screens/chat/chat_detail_screen.h"

#include "screens/chat/room_composer.h"
#include "screens/chat/views/chat_header.h"
#include "screens/chat/views/message_list_view.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace tolvik {

namespace {

// Runs its callback on the turn after the watched widget's first paint, then goes.
class ChatDetailFirstPaintWatch final : public QObject
{
public:
    ChatDetailFirstPaintWatch(QWidget* watched, std::function<void()> then)
        : QObject(watched), _then(std::move(then))
    {
        watched->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && _then) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, parent(), std::move(_then));
            _then = nullptr;
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> _then;
};

} // namespace

void ChatDetailScreen::warmUpAfterFirstPaint()
{
    QPointer<ChatDetailScreen> self(this);
    new ChatDetailFirstPaintWatch(this, [self] {
        if (self)
            self->warmUp();
    });
}

void ChatDetailScreen::warmUp()
{
    // A first show mostly styles: every child of the room's body, header and composer is
    // polished here, while nobody waits, instead of in the first switch's frame.
    _body->ensurePolished();
    _header->ensurePolished();
    _composer->ensurePolished();
    // Rows too: the first room's would be made, styled and shaped while the user waits.
    _list->warmUp();
}

} // namespace tolvik

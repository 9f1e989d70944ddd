#include "screens/chat_list/transcript_ahead.h"

#include "screens/chat/views/transcript/message_list_view.h"
#include "screens/chat_list/chats_secondary_sidebar.h"
#include "widgets/common/keyed_list.h"

#include <QEvent>
#include <QScrollBar>
#include <QWidget>

namespace tolvik {

TranscriptAhead::TranscriptAhead(ChatsSecondarySidebar& rooms, MessageListView& transcript, QuietRunner runQuietly,
                                 QObject* parent)
    : QObject(parent), _rooms(&rooms), _transcript(&transcript), _runQuietly(std::move(runQuietly))
{
    if (KeyedList* list = rooms.list()) {
        connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { schedule(); });
        list->viewport()->installEventFilter(this);
    }
    if (KeyedList* list = transcript.list())
        list->viewport()->installEventFilter(this);
}

TranscriptAhead* TranscriptAhead::attach(QWidget* window, QuietRunner runQuietly)
{
    if (!window)
        return nullptr;
    auto* transcript = window->findChild<MessageListView*>();
    if (!transcript)
        return nullptr;
    for (QObject* child : transcript->children())
        if (auto* made = dynamic_cast<TranscriptAhead*>(child)) {
            made->schedule();
            return made;
        }
    ChatsSecondarySidebar* rooms = nullptr;
    for (QWidget* widget : window->findChildren<QWidget*>())
        if ((rooms = dynamic_cast<ChatsSecondarySidebar*>(widget)))
            break;
    if (!rooms)
        return nullptr;
    auto* made = new TranscriptAhead(*rooms, *transcript, std::move(runQuietly), transcript);
    made->schedule();
    return made;
}

bool TranscriptAhead::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize)
        schedule();
    return QObject::eventFilter(watched, event);
}

void TranscriptAhead::schedule()
{
    if (_running || !_runQuietly || !_rooms || !_transcript)
        return;
    // A step for each room on show whose texts are not laid out ahead yet: none, no wake-up.
    qsizetype rooms = 0;
    for (const QString& roomId : _rooms->roomIdsInView())
        rooms += _transcript->needsLayOutAhead(roomId) ? 1 : 0;
    if (rooms == 0)
        return;
    QList<std::function<void()>> steps;
    QPointer<TranscriptAhead> self(this);
    for (qsizetype i = 0; i < rooms; ++i)
        steps.append([self] {
            if (self)
                self->step();
        });
    _running = _runQuietly(std::move(steps));
}

bool TranscriptAhead::step()
{
    if (!_rooms || !_transcript)
        return false;
    for (const QString& roomId : _rooms->roomIdsInView())
        if (_transcript->layOutAhead(roomId))
            return true;
    return false;
}

} // namespace tolvik

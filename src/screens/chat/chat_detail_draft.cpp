#include "screens/chat/chat_detail_screen.h"
#include "screens/chat/room_area_frames.h"

#include "core/chat/pending_room_ids.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/composer/new_chat_draft_notifier.h"
#include "providers/state/state_container.h"
#include "screens/chat/draft_room.h"
#include "screens/chat/room_composer.h"
#include "screens/chat/views/threads/thread_navigator.h"
#include "widgets/panels/adaptive_layout.h"

#include <QStackedLayout>
#include <QVBoxLayout>

namespace tolvik {

QWidget* RoomAreaFrames::draftBody() const
{
    return _draftBody.data();
}

void RoomAreaFrames::placeDraftPieces(const ChatRoom& room)
{
    const QString draftId = isDraftRoomId(room.id) && _s.screen.hasChatHolder() ? room.id : QString();
    if (draftId == _draftPiecesFor)
        return;
    _draftPiecesFor = draftId;
    for (QWidget* piece : {_draftHeader.data(), _draftBody.data(), _draftStatus.data()}) {
        if (piece)
            piece->deleteLater();
    }
    if (draftId.isEmpty())
        return;
    NewChatDraftNotifier& drafts = ChatNotifier::of(_s.state).actions().newChatDraft();
    auto* column = static_cast<QVBoxLayout*>(_s.body->layout());
    QPointer<ChatDetailScreen> self(&_s.screen);
    // Closing leaves the page the draft was pushed on; in the primary pane the discarded draft is no longer shown.
    auto leave = [self, state = &_s.state] {
        if (self)
            ThreadNavigator(*state).hooks().popPage(self.data());
    };
    // The header with the recipients line under it, placed and removed as one.
    auto* top = new QWidget(_s.body);
    auto* topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(0, 0, 0, 0);
    topColumn->setSpacing(0);
    topColumn->addWidget(new DraftRoomHeader(drafts, draftId, leave, usesSheet(&_s.screen), leave, top));
    topColumn->addWidget(new DraftRoomToLine(_s.state, drafts, draftId, usesSheet(&_s.screen), top));
    _draftHeader = top;
    column->insertWidget(0, _draftHeader);
    _draftBody = new DraftRoomBody(_s.state, drafts, draftId, _s.area->parentWidget());
    _s.area->addWidget(_draftBody);
    _draftStatus = new DraftRoomStatus(drafts, draftId, _s.body);
    column->insertWidget(column->indexOf(_s.screen.composer()) + 1, _draftStatus);
}

bool RoomAreaFrames::showDraftBody(const ChatRoom& room)
{
    if (!_draftBody || room.id != _draftPiecesFor)
        return false;
    _s.area->setCurrentWidget(_draftBody);
    return true;
}

} // namespace tolvik

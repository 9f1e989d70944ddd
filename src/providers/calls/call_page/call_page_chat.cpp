#include "providers/calls/call_page/call_page_chat.h"

#include "providers/calls/call_page/call_page_state.h"

#include <QPointer>

#include <utility>

namespace tolvik {

CallPageChat::CallPageChat(CallPageState& page, CallPageChatDeps deps, QObject* parent)
    : QObject(parent), _page(page), _deps(std::move(deps))
{
}

CallPageChat::~CallPageChat()
{
    release();
}

CallChatKey CallPageChat::key() const
{
    const CallPageRecord& r = _page.record();
    return CallChatKey{r.callChatRoomId.value_or(_page.args().chatRoom.id), r.callThreadId};
}

void CallPageChat::sync()
{
    if (_page.record().ended) {
        release();
        return;
    }
    if (!_page.isMounted() || !_deps.watch)
        return;
    const CallChatKey next = key();
    if (next.roomId.isEmpty() || _key == next)
        return;
    release();
    _key = next;
    QPointer<CallPageChat> self(this);
    _stop = _deps.watch(next, [self, next](const CallChat& value) {
        if (self)
            self->onCallChat(next, value);
    });
}

void CallPageChat::onCallChat(const CallChatKey& key, const CallChat& value)
{
    const bool changed = value != _chat;
    _chat = value;
    // The mark moves on every answer, told or not, so nothing seen while hidden is told later.
    const std::optional<CallChatReply> reply = _mark.take(key, value, _deps.clock.now());
    if (changed)
        Q_EMIT chatChanged();
    const CallPageRecord& r = _page.record();
    if (!reply || !_page.isMounted() || !r.joined || r.chatOpen || r.minimized || r.ended)
        return;
    CallReplyToast toast;
    toast.roomId = reply->roomId.isEmpty() ? key.roomId : reply->roomId;
    toast.id = QStringLiteral("call-reply:") + key.roomId;
    QString title = reply->sender.value_or(QString()).trimmed();
    if (title.isEmpty())
        title = QStringLiteral("Wendo");
    if (reply->senderId && !reply->senderId->isEmpty() && _deps.agentName)
        title = _deps.agentName(*reply->senderId, title);
    toast.title = title;
    toast.text = reply->text;
    Q_EMIT replyShown(toast);
}

bool CallPageChat::toggleOffered() const
{
    if (!_page.record().joined || !_deps.roomKnown)
        return false;
    return _deps.roomKnown(key().roomId);
}

void CallPageChat::open(std::optional<QString> roomId)
{
    if (!_page.isMounted())
        return;
    if (_deps.narrow && _deps.narrow()) {
        const QString room = roomId.value_or(key().roomId);
        if (_deps.minimize)
            _deps.minimize();
        if (_deps.openRoomBeneath && !room.isEmpty())
            _deps.openRoomBeneath(room);
        return;
    }
    _page.update([&roomId](CallPageRecord& r) {
        r.chatOpen = true;
        r.chatPanelRoomId = roomId;
        r.peopleOpen = r.transcriptOpen = false;
    });
}

void CallPageChat::toggle()
{
    if (_page.record().chatOpen) {
        _page.update([](CallPageRecord& r) { r.chatOpen = false; });
        return;
    }
    open();
}

std::optional<QString> CallPageChat::panelRoomId() const
{
    const auto known = [this](const QString& id) { return !id.isEmpty() && _deps.roomKnown && _deps.roomKnown(id); };
    const std::optional<QString>& asked = _page.record().chatPanelRoomId;
    if (asked && known(*asked))
        return asked;
    const QString room = key().roomId;
    if (known(room))
        return room;
    return std::nullopt;
}

void CallPageChat::release()
{
    if (_stop) {
        auto stop = std::move(_stop);
        _stop = nullptr;
        stop();
    }
    _key.reset();
}

} // namespace tolvik

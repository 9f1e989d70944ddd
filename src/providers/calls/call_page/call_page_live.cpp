#include "providers/calls/call_page/call_page_live.h"

#include "core/calls/call_id.h"
#include "providers/calls/call_page/call_page_state.h"

#include <utility>

namespace tolvik {

namespace {

std::optional<QString> liveSnapshotText(const Json& snapshot, const char* key)
{
    const auto found = snapshot.find(key);
    if (found == snapshot.end() || !found->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(found->get<std::string>());
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

CallPageLive::CallPageLive(CallPageState& page, CallPageLiveDeps deps, QObject* parent)
    : QObject(parent), _page(page), _deps(std::move(deps))
{
    connect(&page, &CallPageState::sessionSnapshotTaken, this, &CallPageLive::applySnapshot);
    connect(&page, &CallPageState::changed, this, &CallPageLive::syncFollow);
}

QString CallPageLive::key() const
{
    const QString id = _page.record().sessionId.isEmpty() ? _page.args().callId : _page.record().sessionId;
    return CallId::canonical(id);
}

void CallPageLive::applySnapshot(const Json& snapshot)
{
    if (!_page.isMounted() || !snapshot.is_object())
        return;
    const bool live = liveSnapshotText(snapshot, "source") == std::optional<QString>(QStringLiteral("livekit"));
    const std::optional<QString> room = liveSnapshotText(snapshot, "chat_room_id");
    const std::optional<QString> thread = liveSnapshotText(snapshot, "thread_id");
    const CallPageRecord& r = _page.record();
    // A snapshot without a room leaves the followed room as it was.
    const bool roomMoved = room && (r.callChatRoomId != room || r.callThreadId != thread);
    if (live != r.liveSource || roomMoved) {
        _page.update([live, &room, &thread](CallPageRecord& record) {
            record.liveSource = live;
            if (room) {
                record.callChatRoomId = room;
                record.callThreadId = thread;
            }
        });
    }
    syncFollow();
    const QString id = key();
    if (!id.isEmpty() && _deps.applySnapshot)
        _deps.applySnapshot(id, snapshot);
}

void CallPageLive::syncFollow()
{
    const QString id = key();
    if (!_page.isMounted() || id.isEmpty() || !_deps.setPresence)
        return;
    const CallPageRecord& r = _page.record();
    const bool present = r.liveSource && r.joined && !r.ended;
    const bool visible = !r.minimized;
    const std::pair<QString, std::pair<bool, bool>> now{id, {present, visible}};
    if (_told == now)
        return;
    _told = now;
    _deps.setPresence(id, present, visible);
}

bool CallPageLive::transcriptOffered() const
{
    const CallPageRecord& r = _page.record();
    const QString id = key();
    if (!r.liveSource || !r.joined || !r.sessionPk || id.isEmpty())
        return false;
    if (!_deps.captionsAvailable || !_deps.captionsAvailable())
        return false;
    return !(_deps.listeningOff && _deps.listeningOff(id));
}

std::optional<QString> CallPageLive::transcriptSession() const
{
    return _page.record().sessionPk;
}

} // namespace tolvik

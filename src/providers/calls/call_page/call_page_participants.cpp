#include "providers/calls/call_page/call_page_participants.h"

#include "core/calls/call_id.h"
#include "models/calls/call_session.h"
#include "providers/calls/call_page/call_page_engine.h"
#include "providers/calls/call_page/call_page_state.h"
#include "services/calls/call_session_registry.h"
#include "services/calls/media/call_media_engine.h"
#include "services/calls/supabase_call_service.h"
#include "utils/async/async_errors.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "utils/async/with_timeout.h"
#include "utils/json/json_read.h"

#include <cstring>
#include <exception>
#include <stdexcept>
#include <utility>

namespace tolvik {

namespace {

QString textOf(const Json& map, const char* key)
{
    if (!map.is_object())
        return {};
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string())
        return {};
    return qStringFromUtf8(it->get_ref<const std::string&>());
}

CallPeerMedia mediaOf(const CallMediaPeer& peer)
{
    return CallPeerMedia{peer.mic, peer.camera, peer.screen, peer.quality == CallNetworkQuality::lost};
}

qsizetype tileIndex(const CallTiles& tiles, const QString& identity)
{
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        if (tiles[i].identity == identity)
            return i;
    }
    return -1;
}

ChatParticipant memberOf(const QString& userId, const QString& name, std::optional<QString> avatar)
{
    ChatParticipant member;
    member.id = userId;
    member.name = name;
    member.avatar = std::move(avatar);
    member.accessLevel = QStringLiteral("participate");
    member.membershipClass = QStringLiteral("internal");
    return member;
}

bool hasAvatar(const ChatParticipant& member)
{
    return member.avatar && !member.avatar->isEmpty();
}

} // namespace

QString ringRefusalMessage(const QString& code, const QString& name)
{
    if (code == QLatin1String("ringer_cannot_add_people"))
        return QStringLiteral("Only members of this chat can ring new people into the call.");
    if (code == QLatin1String("meeting_call_cannot_grow"))
        return QStringLiteral("This call belongs to a meeting. Invite them to the meeting instead.");
    if (code == QLatin1String("group_call_live"))
        return QStringLiteral("The group with everyone on this call already has a call going.");
    if (code == QLatin1String("call_cannot_move"))
        return QStringLiteral("The call couldn't move into a group with them. Please try again.");
    if (code == QLatin1String("callee_not_in_audience"))
        return name + QStringLiteral(" can't be rung into this call.");
    if (code == QLatin1String("not_a_participant"))
        return QStringLiteral("Join the call before ringing anyone into it.");
    if (code == QLatin1String("call_not_ringable"))
        return QStringLiteral("That call has already ended.");
    return QStringLiteral("Couldn't ring ") + name + QStringLiteral(". Please try again.");
}

// --- guests ---

struct CallGuestLookup::Read
{
    QString sessionId;
    QSet<QString> covered;
    bool done = false;
    QList<CallGuest> guests;
    std::optional<QString> error;
    QList<Completer<void>> waiting;
};

QCoro::Task<CallGuestMatch> CallGuestLookup::match(QString sessionId, QString identity, QSet<QString> current)
{
    std::shared_ptr<Read> read = _cached;
    if (!read || read->sessionId != sessionId || !read->covered.contains(identity)) {
        read = std::make_shared<Read>();
        read->sessionId = sessionId;
        read->covered = current;
        read->covered.insert(identity);
        _cached = read;
        ++_reads;
        try {
            if (!_fetch)
                throw std::runtime_error("no guest list");
            auto fetching = _fetch(sessionId);
            read->guests = co_await std::move(fetching);
        } catch (const std::exception& error) {
            read->error = QString::fromUtf8(error.what());
        }
        read->done = true;
        // A failed read is not kept: the next match reads again.
        if (read->error && _cached == read)
            _cached.reset();
        for (Completer<void>& waiter : read->waiting)
            waiter.complete();
        read->waiting.clear();
    } else if (!read->done) {
        Completer<void> wait;
        read->waiting.append(wait);
        co_await wait.task();
    }
    CallGuestMatch found;
    if (read->error) {
        found.error = read->error;
        co_return found;
    }
    for (const CallGuest& guest : read->guests) {
        if (guest.identity() == identity) {
            found.guest = guest;
            break;
        }
    }
    co_return found;
}

// --- participants ---

CallPageParticipants::CallPageParticipants(CallPageState& page, CallPageParticipantsDeps deps, QObject* parent)
    : QObject(parent)
    , _page(page)
    , _deps(std::move(deps))
    , _guests(_deps.callGuests)
{
}

CallPageParticipants::~CallPageParticipants()
{
    dispose();
}

void CallPageParticipants::dispose()
{
    if (_disposed)
        return;
    _disposed = true;
    _connectDeadline.cancel();
    _allLeft.cancel();
    for (TimerHandle& timer : _ringTimers)
        timer.cancel();
    _ringTimers.clear();
    for (TimerHandle& timer : _reresolveTimers)
        timer.cancel();
    _reresolveTimers.clear();
}

QString CallPageParticipants::callId() const
{
    return CallId::canonical(_page.record().sessionId);
}

void CallPageParticipants::traceLine(const QString& message, const Json& fields, const QString& feature)
{
    if (_deps.trace)
        _deps.trace(feature, message, fields);
}

void CallPageParticipants::traceTiles(const QString& message, const Json& fields)
{
    const CallTiles& tiles = _page.record().remotes;
    Json all = {{"tiles", static_cast<int>(tiles.size())}, {"roster", describeParticipants(tiles).toStdString()}};
    if (fields.is_object()) {
        for (auto it = fields.begin(); it != fields.end(); ++it)
            all[it.key()] = it.value();
    }
    traceLine(message, all);
}

std::optional<CallMediaPeer> CallPageParticipants::enginePeer(const QString& identity) const
{
    const std::shared_ptr<CallMediaEngine>& engine = _page.engineBinding().engine();
    if (!engine)
        return std::nullopt;
    const auto peers = engine->peers();
    const auto it = peers.constFind(identity);
    if (it == peers.constEnd())
        return std::nullopt;
    return *it;
}

bool CallPageParticipants::engineLacks(const QString& identity) const
{
    return _page.engineBinding().engine() && !enginePeer(identity);
}

QCoro::Task<void> CallPageParticipants::refreshRosterSnapshot()
{
    if (_refreshRunning) {
        _refreshQueued = true;
        co_return;
    }
    const AliveGuard alive = _alive.guard();
    do {
        _refreshQueued = false;
        const CallPageRecord& r = _page.record();
        const QString id = callId();
        if (!_page.isMounted() || !r.joined || r.ended || id.isEmpty() || !_deps.fetchCallState || _disposed)
            co_return;
        _refreshRunning = true;
        const Instant now = _deps.clock.now();
        std::optional<Json> state;
        try {
            auto reading = _deps.fetchCallState(id);
            state = co_await withTimeout(std::move(reading), kRefreshTimeoutMs);
        } catch (const TimeoutError&) {
            state.reset(); // a slow read says nothing: the next refresh or event catches up
        } catch (const std::exception& error) {
            if (alive)
                traceLine(QStringLiteral("roster snapshot failed, connecting may be stale"),
                          Json{{"detail", error.what()}});
            state.reset();
        }
        if (!alive)
            co_return;
        if (state && _page.isMounted() && !_page.record().ended && !_disposed) {
            try {
                applyRosterSnapshot(*state, now);
            } catch (const std::invalid_argument& error) {
                traceLine(QStringLiteral("roster snapshot failed, connecting may be stale"),
                          Json{{"detail", error.what()}});
            }
        }
        _refreshRunning = false;
    } while (_refreshQueued);
}

void CallPageParticipants::applyRosterSnapshot(const Json& state, Instant now)
{
    QList<ParticipantBusRow> rows;
    if (state.is_object() && state.contains("participants") && state["participants"].is_array()) {
        for (const Json& row : state["participants"]) {
            if (row.is_object())
                rows.append(ParticipantBusRow::fromRealtimeRow(row));
        }
    }
    const Instant wall = _deps.clock.now();
    const QString describedBefore = describeParticipants(_page.record().remotes);
    const ConnectingSeeds seedsBefore = _page.record().seeds;
    const QString self = _deps.userId.value_or(QString());

    CallTiles tiles = _page.record().remotes;
    for (const ParticipantBusRow& row : rows) {
        if (row.userId.isEmpty() || row.userId == self || row.leftAt || row.notInCall)
            continue;
        tiles = applyParticipantBusRow(tiles, row);
    }
    commitRemotes(tiles);

    ConnectingSeeds seeds = reconcileSeeds(_page.record().seeds, rows, _page.record().remotes, self, now);
    seeds = markConnectFailed(seeds, wall.plusMillis(-kCallConnectWindowMs));
    commitSeeds(seeds);

    QSet<QString> arrived;
    for (const ConnectingSeed& seed : _page.record().seeds)
        arrived.insert(seed.userId);
    for (const RemoteParticipantState& tile : _page.record().remotes) {
        if (tile.userId)
            arrived.insert(*tile.userId);
    }
    bool ringingChanged = false;
    for (qsizetype i = _ringing.size() - 1; i >= 0; --i) {
        if (arrived.contains(_ringing[i].id)) {
            dropRingTimer(_ringing[i].id);
            _ringing.removeAt(i);
            ringingChanged = true;
        }
    }
    if (ringingChanged) {
        _page.update([](CallPageRecord&) {});
        Q_EMIT this->ringingChanged();
    }

    if (_page.record().seeds == seedsBefore && describeParticipants(_page.record().remotes) == describedBefore)
        return;
    int connecting = 0;
    int failed = 0;
    for (const ConnectingSeed& seed : _page.record().seeds)
        (seed.failed ? failed : connecting) += 1;
    traceTiles(QStringLiteral("reconciled the grid against the call-state snapshot"),
               Json{{"roster_rows", static_cast<int>(rows.size())}, {"connecting", connecting},
                    {"not_connected", failed}});
}

void CallPageParticipants::commitRemotes(const CallTiles& next, const QString& trace, const Json& fields)
{
    const CallTiles previous = _page.record().remotes;
    if (next == previous && trace.isEmpty())
        return;
    QSet<QString> removed;
    for (const RemoteParticipantState& tile : previous) {
        if (tileIndex(next, tile.identity) < 0)
            removed.insert(tile.identity);
    }
    if (next != previous)
        _page.update([&next](CallPageRecord& r) { r.remotes = next; });
    if (_deps.applyAudioMix)
        _deps.applyAudioMix();
    // The registry keeps the tiles for a page that is rebuilt or reopened.
    const QString sessionId = _page.record().sessionId;
    if (!sessionId.isEmpty()) {
        CallTiles mirrored = _deps.registry.getRemoteParticipants(sessionId);
        for (qsizetype i = mirrored.size() - 1; i >= 0; --i) {
            if (removed.contains(mirrored[i].identity))
                mirrored.removeAt(i);
        }
        for (const RemoteParticipantState& tile : next) {
            const qsizetype at = tileIndex(mirrored, tile.identity);
            if (at >= 0)
                mirrored[at] = tile;
            else
                mirrored.append(tile);
        }
        _deps.registry.setRemoteParticipants(sessionId, mirrored);
    }
    if (!trace.isEmpty())
        traceTiles(trace, fields);
}

void CallPageParticipants::commitSeeds(const ConnectingSeeds& next)
{
    if (!_page.isMounted())
        return;
    if (next != _page.record().seeds)
        _page.update([&next](CallPageRecord& r) { r.seeds = next; });
    armConnectDeadline();
}

void CallPageParticipants::armConnectDeadline()
{
    _connectDeadline.cancel();
    if (_disposed)
        return;
    const std::optional<Instant> deadline = nextConnectDeadline(_page.record().seeds);
    if (!deadline)
        return;
    const qint64 ms = std::max<qint64>(0, deadline->millisSince(_deps.clock.now()));
    _connectDeadline = _deps.scheduler.singleShot(ms, [this] {
        _connectDeadline = {};
        if (!_page.isMounted() || _disposed)
            return;
        const ConnectingSeeds& before = _page.record().seeds;
        int failedBefore = 0;
        for (const ConnectingSeed& seed : before)
            failedBefore += seed.failed ? 1 : 0;
        const ConnectingSeeds next = markConnectFailed(before, _deps.clock.now().plusMillis(-kCallConnectWindowMs));
        const bool changed = next != before;
        int failedAfter = 0;
        for (const ConnectingSeed& seed : next)
            failedAfter += seed.failed ? 1 : 0;
        commitSeeds(next);
        if (changed)
            traceTiles(QStringLiteral("connecting people marked: they never reached the channel"),
                       Json{{"marked", failedAfter - failedBefore}});
    });
}

QCoro::Task<std::optional<QList<Json>>> CallPageParticipants::activeParticipantRows()
{
    if (!_deps.fetchCallState || callId().isEmpty())
        co_return std::nullopt;
    auto reading = _deps.fetchCallState(callId());
    const std::optional<Json> state = co_await std::move(reading);
    if (!state || !state->is_object() || !state->contains("participants") || !(*state)["participants"].is_array())
        co_return std::nullopt;
    QList<Json> rows;
    for (const Json& row : (*state)["participants"]) {
        if (row.is_object() && !JsonRead::has(row, "left_at"))
            rows.append(row);
    }
    co_return rows;
}

QCoro::Task<void> CallPageParticipants::resolveRemoteIdentity(CallMediaPeer peer)
{
    const AliveGuard alive = _alive.guard();
    const QString identity = peer.identity;
    if (identity.isEmpty())
        co_return;
    const std::optional<QString> userId = userIdOfIdentity(identity);
    std::optional<ChatParticipant> member;
    QString source = QStringLiteral("none");
    if (userId) {
        for (const ChatParticipant& person : _page.args().participants) {
            if (person.id == *userId) {
                member = person;
                source = QStringLiteral("widget_participants");
                break;
            }
        }
    }
    if (!member && userId) {
        try {
            auto reading = activeParticipantRows();
            const std::optional<QList<Json>> rows = co_await std::move(reading);
            if (!alive)
                co_return;
            if (rows) {
                for (const Json& row : *rows) {
                    if (textOf(row, "user_id") != *userId)
                        continue;
                    const QString name = textOf(row, "display_name").trimmed();
                    if (!name.isEmpty()) {
                        const QString avatar = textOf(row, "avatar_url");
                        member = memberOf(*userId, name, avatar.isEmpty() ? std::nullopt : std::optional(avatar));
                        source = QStringLiteral("participants_row");
                    }
                    break;
                }
            }
        } catch (const std::exception& error) {
            if (!alive)
                co_return;
            traceLine(QStringLiteral("tile identity: the roster lookup failed"),
                      Json{{"identity", identity.toStdString()}, {"detail", error.what()}});
        }
    }
    if (userId && (!member || !hasAvatar(*member)) && _deps.userById) {
        try {
            auto reading = _deps.userById(*userId);
            const std::optional<Json> user = co_await std::move(reading);
            if (!alive)
                co_return;
            if (user) {
                const QString avatar = textOf(*user, "avatar_url");
                const std::optional<QString> avatarUrl = avatar.isEmpty() ? std::nullopt : std::optional(avatar);
                if (member) {
                    member->avatar = avatarUrl;
                } else {
                    member = memberOf(*userId, displayNameForUserRow(*user, *userId), avatarUrl);
                    if (source == QLatin1String("none"))
                        source = QStringLiteral("user_cache");
                }
            }
        } catch (const std::exception& error) {
            if (!alive)
                co_return;
            traceLine(QStringLiteral("tile identity: the users lookup failed"),
                      Json{{"identity", identity.toStdString()}, {"detail", error.what()}});
        }
    }
    std::optional<CallGuest> guest;
    if (!userId) {
        QSet<QString> current;
        for (const RemoteParticipantState& tile : _page.record().remotes)
            current.insert(tile.identity);
        auto matching = _guests.match(callId(), identity, current);
        const CallGuestMatch found = co_await std::move(matching);
        if (!alive)
            co_return;
        if (found.guest) {
            guest = found.guest;
            source = QStringLiteral("call_guest");
        } else if (found.error) {
            traceLine(QStringLiteral("tile identity: the guests lookup failed"),
                      Json{{"identity", identity.toStdString()}, {"detail", found.error->toStdString()}});
        }
    }
    if (!member && !guest && peer.name)
        source = QStringLiteral("token_name");
    const bool identified = member || guest || peer.name;
    const QString name = member ? member->name
        : guest                 ? guest->name
        : peer.name             ? *peer.name
                                : QStringLiteral("Participant");

    if (!_page.isMounted() || _disposed)
        co_return;
    const CallMediaPeer current = enginePeer(identity).value_or(peer);
    CallTiles next = _page.record().remotes;
    const qsizetype at = tileIndex(next, identity);
    const bool wasPresent = at >= 0;
    const std::optional<QString> avatar = member ? member->avatar : std::nullopt;
    if (!wasPresent) {
        next.append(RemoteParticipantState::fromPeer(identity, mediaOf(current), name, userId, avatar));
    } else {
        RemoteParticipantState tile = next[at].withMedia(mediaOf(current));
        tile.userId = userId;
        if (identified)
            tile.displayName = name;
        if (avatar)
            tile.avatarUrl = avatar;
        next[at] = tile;
    }
    if (engineLacks(identity))
        next.removeAt(tileIndex(next, identity)); // the peer left while its name was looked up
    commitRemotes(next);

    if (userId) {
        stopRinging(*userId);
        commitSeeds(dropSeed(_page.record().seeds, *userId));
    }
    const QString message = identified
        ? (wasPresent ? QStringLiteral("tile identity resolved") : QStringLiteral("tile added with a resolved identity"))
        : (wasPresent ? QStringLiteral("tile still unidentified, it keeps the Participant placeholder")
                      : QStringLiteral("placeholder tile added, nothing identifies this remote yet"));
    traceLine(message, Json{{"identity", identity.toStdString()}, {"source", source.toStdString()},
                            {"was_present", wasPresent}});
    if (identified)
        _identityAttempts.remove(identity);
    else
        scheduleIdentityReresolve(identity);
}

void CallPageParticipants::scheduleIdentityReresolve(const QString& identity)
{
    const int attempts = _identityAttempts.value(identity, 0);
    if (attempts >= kReresolveAttempts) {
        traceLine(QStringLiteral("tile identity gave up, it stays a placeholder"),
                  Json{{"identity", identity.toStdString()}, {"attempts", kReresolveAttempts}});
        if (_deps.flushTrace)
            _deps.flushTrace();
        return;
    }
    _identityAttempts.insert(identity, attempts + 1);
    _reresolveTimers.value(identity).cancel();
    _reresolveTimers.insert(identity, _deps.scheduler.singleShot(kReresolveMs, [this, identity, attempt = attempts + 1] {
        _reresolveTimers.remove(identity);
        const CallTiles& tiles = _page.record().remotes;
        const qsizetype at = tileIndex(tiles, identity);
        const std::optional<CallMediaPeer> peer = enginePeer(identity);
        if (!_page.isMounted() || _disposed || at < 0 || !peer || !isGenericParticipantName(tiles[at].displayName)) {
            _identityAttempts.remove(identity);
            return;
        }
        traceLine(QStringLiteral("tile identity re-resolve attempt"),
                  Json{{"identity", identity.toStdString()}, {"attempt", attempt}});
        spawn(resolveRemoteIdentity(*peer), "call tile re-resolve");
    }));
}

void CallPageParticipants::applyPeerMedia(const CallMediaPeer& peer)
{
    const CallTiles& tiles = _page.record().remotes;
    const qsizetype at = tileIndex(tiles, peer.identity);
    if (at < 0) {
        spawn(resolveRemoteIdentity(peer), "call tile identity");
        return;
    }
    const RemoteParticipantState updated = tiles[at].withMedia(mediaOf(peer));
    if (updated == tiles[at])
        return;
    CallTiles next = tiles;
    next[at] = updated;
    commitRemotes(next);
    if (_page.record().minimized && _deps.refreshPill)
        _deps.refreshPill();
}

void CallPageParticipants::removeParticipant(const QString& identity)
{
    CallTiles next = _page.record().remotes;
    const qsizetype at = tileIndex(next, identity);
    if (at >= 0)
        next.removeAt(at);
    commitRemotes(next, QStringLiteral("tile removed"), Json{{"identity", identity.toStdString()}});
}

bool CallPageParticipants::isDirectCall() const
{
    return _page.args().chatRoom.type == ChatRoomType::direct && !_page.record().callRoomTitle;
}

void CallPageParticipants::scheduleAllRemotesLeftDismiss()
{
    _allLeft.cancel();
    const CallPageRecord& r = _page.record();
    if (_disposed || r.ended || !r.everConnected || !r.remotes.isEmpty() || isDirectCall())
        return;
    _allLeft = _deps.scheduler.singleShot(kAllLeftMs, [this] {
        _allLeft = {};
        const auto stillAlone = [this] {
            return _page.isMounted() && !_disposed && !_page.record().ended && _page.record().remotes.isEmpty();
        };
        if (!stillAlone())
            return;
        auto leaveIfAlone = [](CallPageParticipants* self, AliveGuard alive,
                               std::function<bool()> stillAlone) -> QCoro::Task<void> {
            bool meeting = false;
            if (self->_deps.isScheduledMeeting) {
                try {
                    auto asking = self->_deps.isScheduledMeeting(self->callId());
                    meeting = co_await std::move(asking);
                } catch (const std::exception&) {
                    meeting = false; // unknown: treated as an ordinary group call
                }
            }
            if (!alive || meeting || !stillAlone() || !self->_deps.leaveChannel)
                co_return;
            const auto leave = self->_deps.leaveChannel; // a copy: the page may go while it runs
            auto leaving = leave(CallEndCause::leaving, CallEndSurface::timer);
            co_await std::move(leaving);
        };
        spawn(leaveIfAlone(this, _alive.guard(), stillAlone), "call page all left");
    });
}

void CallPageParticipants::cancelAllRemotesLeftDismiss()
{
    _allLeft.cancel();
    _allLeft = {};
}

QCoro::Task<void> CallPageParticipants::resolveCallRoom(std::optional<QString> callRoomId)
{
    const QString id = callRoomId.value_or(QString());
    if (!_page.isMounted() || !callRoomNeedsResolving(_callRoomCheck, id))
        co_return;
    _callRoomCheck = id;
    const AliveGuard alive = _alive.guard();
    const ChatRoom& pageRoom = _page.args().chatRoom;
    const bool left = callLeftRoom(pageRoom.id, id);
    ChatRoom room = pageRoom;
    if (left && _deps.roomById) {
        if (const auto found = _deps.roomById(id))
            room = *found;
    }
    std::optional<QString> teamId = room.teamId;
    if (teamId && teamId->isEmpty())
        teamId.reset();
    std::optional<QString> name;
    const bool provisional = isStandInCallRoom(pageRoom.id);
    // A ring names its room but not its kind, so an answer opens it as a direct room of the caller;
    // the backend's row says whether it is a group and what it is called.
    const bool assumedDirect = pageRoom.type == ChatRoomType::direct;
    // A call room named for no session ("call_chat_" alone, made up for a ring without one) is none
    // of the backend's.
    const bool namesNoSession = isStandInCallRoom(id) && id.size() == qsizetype(std::strlen("call_chat_"));
    if ((!teamId || provisional || left) && !id.isEmpty() && !namesNoSession && _deps.lookupRoom) {
        try {
            auto looking = _deps.lookupRoom(id);
            const std::optional<Json> row = co_await std::move(looking);
            if (!alive)
                co_return;
            if (row) {
                if (!teamId)
                    teamId = textOf(*row, "team_id");
                if ((provisional || left || assumedDirect) && textOf(*row, "type") == QLatin1String("group")) {
                    name = textOf(*row, "name");
                    if (!name || name->trimmed().isEmpty())
                        name = QStringLiteral("Group Call");
                }
            }
        } catch (const std::exception&) {
            if (!alive)
                co_return;
            name.reset(); // a failed lookup keeps the workspace and title
        }
    }
    if (!_page.isMounted() || _disposed)
        co_return;
    if (left) {
        const std::optional<QString> title = name && !name->isEmpty() ? name : std::nullopt;
        _page.update([&title](CallPageRecord& r) { r.callRoomTitle = title; });
        if (_page.record().minimized && _deps.refreshPill)
            _deps.refreshPill();
    } else if (name && !name->isEmpty() && _page.record().callRoomTitle != name) {
        _page.update([&name](CallPageRecord& r) { r.callRoomTitle = name; });
    }
    if (teamId != _callTeamId) {
        _callTeamId = teamId;
        _page.update([](CallPageRecord&) {});
    }
}

void CallPageParticipants::announceKnock(const PendingJoinRequest& request)
{
    if (!_page.isMounted() || _disposed)
        return;
    bool expects = false;
    if (_deps.expectsKnocks) {
        expects = _deps.expectsKnocks();
    } else {
        expects = _page.args().chatRoom.type == ChatRoomType::meeting || _page.record().meetingTitle.has_value();
        for (const ChatParticipant& person : _page.args().participants)
            expects = expects || person.isExternalMember();
    }
    if (!expects)
        return;
    if (_deps.playNotificationBeep)
        _deps.playNotificationBeep();
    CallKnockToast toast;
    toast.id = QStringLiteral("knock:") + request.id;
    toast.request = request;
    Q_EMIT knockShown(toast);
}

QCoro::Task<void> CallPageParticipants::admitKnock(PendingJoinRequest request)
{
    const AliveGuard alive = _alive.guard();
    try {
        if (!_deps.admit)
            throw std::runtime_error("no join requests");
        auto admitting = _deps.admit(request);
        co_await std::move(admitting);
    } catch (const std::exception&) {
        if (alive)
            _page.showCallToast(QStringLiteral("Couldn't let ") + request.userName + QStringLiteral(" in."));
    }
}

QCoro::Task<CreateCallInvitesResult> CallPageParticipants::inviteEmails(QStringList emails)
{
    const QString id = callId();
    if (!_deps.inviteEmails || id.isEmpty())
        throw std::runtime_error("the call has no session to invite to");
    co_return co_await _deps.inviteEmails(id, std::move(emails));
}

QCoro::Task<QList<ChatParticipant>> CallPageParticipants::searchPeople(QString query)
{
    if (!_deps.searchPeople)
        co_return QList<ChatParticipant>{};
    std::optional<QString> team = _callTeamId;
    if (!team)
        team = _page.args().chatRoom.teamId.toOptional();
    co_return co_await _deps.searchPeople(std::move(query), std::move(team));
}

QCoro::Task<void> CallPageParticipants::denyKnock(PendingJoinRequest request)
{
    const AliveGuard alive = _alive.guard();
    try {
        if (!_deps.deny)
            throw std::runtime_error("no join requests");
        auto denying = _deps.deny(request);
        co_await std::move(denying);
    } catch (const std::exception&) {
        if (alive)
            _page.showCallToast(QStringLiteral("Couldn't turn ") + request.userName + QStringLiteral(" away."));
    }
}

void CallPageParticipants::dropRingTimer(const QString& userId)
{
    auto it = _ringTimers.find(userId);
    if (it == _ringTimers.end())
        return;
    it->cancel();
    _ringTimers.erase(it);
}

void CallPageParticipants::stopRinging(const QString& userId)
{
    dropRingTimer(userId);
    bool removed = false;
    for (qsizetype i = _ringing.size() - 1; i >= 0; --i) {
        if (_ringing[i].id == userId) {
            _ringing.removeAt(i);
            removed = true;
        }
    }
    if (removed) {
        _page.update([](CallPageRecord&) {});
        Q_EMIT ringingChanged();
    }
}

QCoro::Task<void> CallPageParticipants::ringPerson(ChatParticipant member)
{
    for (const ChatParticipant& person : _ringing) {
        if (person.id == member.id)
            co_return;
    }
    const AliveGuard alive = _alive.guard();
    _ringing.append(member);
    _page.update([](CallPageRecord&) {});
    Q_EMIT ringingChanged();

    const QString name = member.name;
    const QString id = callId();
    const Json recipient = {{"recipient", member.id.toStdString()}};
    std::optional<QString> failure;
    if (id.isEmpty()) {
        failure = QStringLiteral("Couldn't ring ") + name + QStringLiteral(". Please try again.");
        traceLine(QStringLiteral("mid-call invite blocked: no call session"), Json::object(),
                  QStringLiteral("add_participant"));
    } else {
        traceLine(QStringLiteral("mid-call invite ringing one recipient"), recipient, QStringLiteral("add_participant"));
        try {
            if (!_deps.ringCallees)
                throw std::runtime_error("no ring");
            auto ringing = _deps.ringCallees(id, QStringList{member.id});
            const std::optional<CallRingOutcome> outcome = co_await std::move(ringing);
            if (!alive)
                co_return;
            if (!outcome) {
                failure = QStringLiteral("Couldn't ring ") + name + QStringLiteral(". Please try again.");
                traceLine(QStringLiteral("mid-call invite was not rung"), recipient, QStringLiteral("add_participant"));
            } else if (outcome->chatRoomId && !outcome->chatRoomId->isEmpty() && _deps.followCallRoom) {
                _deps.followCallRoom(*outcome->chatRoomId);
            }
        } catch (const CallInviteException& refusal) {
            if (!alive)
                co_return;
            const QString code = refusal.reason().value_or(QString());
            failure = ringRefusalMessage(code, name);
            Json fields = recipient;
            fields["reason"] = code.toStdString();
            traceLine(QStringLiteral("mid-call invite refused"), fields, QStringLiteral("add_participant"));
        } catch (const UserBusyException&) {
            if (!alive)
                co_return;
            failure = name + QStringLiteral(" is on another call");
            traceLine(QStringLiteral("mid-call invite refused: the recipient is busy"), recipient,
                      QStringLiteral("add_participant"));
        } catch (const std::exception& error) {
            if (!alive)
                co_return;
            failure = QStringLiteral("Couldn't ring ") + name + QStringLiteral(". Please try again.");
            Json fields = recipient;
            fields["detail"] = error.what();
            traceLine(QStringLiteral("mid-call invite failed"), fields, QStringLiteral("add_participant"));
        }
    }
    if (!_page.isMounted() || _disposed)
        co_return;
    if (!failure) {
        dropRingTimer(member.id);
        _ringTimers.insert(member.id, _deps.scheduler.singleShot(kRingIntoCallMs, [this, userId = member.id] {
            _ringTimers.remove(userId);
            if (_page.isMounted() && !_disposed)
                stopRinging(userId);
        }));
        spawn(refreshRosterSnapshot(), "call roster refresh after a ring");
        co_return;
    }
    stopRinging(member.id);
    _page.showCallToast(*failure);
}

QCoro::Task<void> CallPageParticipants::fetchLocalUserProfile()
{
    if (!_deps.userId)
        co_return;
    const AliveGuard alive = _alive.guard();
    const QString signedIn = _page.signedInName();
    std::optional<Json> user;
    try {
        if (_deps.userById) {
            auto reading = _deps.userById(*_deps.userId);
            user = co_await std::move(reading);
        }
    } catch (const std::exception&) {
        user.reset(); // the signed-in name stands in
    }
    if (!alive || !_page.isMounted())
        co_return;
    QString name = signedIn;
    std::optional<QString> avatar;
    if (user) {
        const QString cached = textOf(*user, "display_name").trimmed();
        if (!cached.isEmpty())
            name = cached;
        const QString url = textOf(*user, "avatar_url");
        if (!url.isEmpty())
            avatar = url;
    }
    _page.update([&name, &avatar](CallPageRecord& r) {
        r.localName = name;
        r.localAvatarUrl = avatar;
    });
}

} // namespace tolvik

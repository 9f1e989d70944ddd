#include "core/calls/call_roster.h"

#include "utils/json/json_read.h"
#include "utils/time/iso_time.h"

#include <algorithm>
#include <stdexcept>

namespace tolvik {

namespace {

std::optional<QString> rowText(const Json& row, const char* key)
{
    const Json* value = JsonRead::field(row, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw std::invalid_argument(std::string(key) + " is not text");
    return QString::fromStdString(value->get<std::string>());
}

std::optional<QString> nonBlankTrimmed(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

bool tileHasUserOrIdentity(const CallTiles& tiles, const QString& userId, const QString& identity)
{
    for (const RemoteParticipantState& tile : tiles) {
        if (tile.identity == identity || tile.userId == userId)
            return true;
    }
    return false;
}

} // namespace

RemoteParticipantState RemoteParticipantState::fromPeer(QString identity, const CallPeerMedia& media,
                                                        QString displayName, std::optional<QString> userId,
                                                        std::optional<QString> avatarUrl)
{
    RemoteParticipantState tile;
    tile.identity = std::move(identity);
    tile.displayName = std::move(displayName);
    tile.userId = std::move(userId);
    tile.avatarUrl = std::move(avatarUrl);
    return tile.withMedia(media);
}

RemoteParticipantState RemoteParticipantState::withMedia(const CallPeerMedia& media) const
{
    RemoteParticipantState copy = *this;
    copy.isVideoMuted = !media.cameraOn;
    copy.isAudioMuted = !media.micOn;
    copy.isScreenSharing = media.screenSharing;
    copy.isReconnecting = media.qualityLost;
    return copy;
}

ParticipantBusRow ParticipantBusRow::fromRealtimeRow(const Json& row)
{
    ParticipantBusRow read;
    read.userId = rowText(row, "user_id").value_or(QString()).trimmed();
    read.displayName = rowText(row, "display_name");
    read.avatarUrl = rowText(row, "avatar_url");
    read.mediaIdentity = rowText(row, "media_identity").value_or(QString()).trimmed();
    if (const Json* muted = JsonRead::field(row, "is_muted"); muted && !muted->is_boolean())
        throw std::invalid_argument("is_muted is not a bool");
    if (const std::optional<QString> attendance = rowText(row, "attendance_status")) {
        const QString status = attendance->trimmed();
        read.notInCall = status == u"invited" || status == u"ringing" || status == u"declined" || status == u"missed"
            || status == u"no_answer" || status == u"cancelled";
    }
    if (const Json* left = JsonRead::field(row, "left_at")) {
        QString text = left->is_string() ? QString::fromStdString(left->get<std::string>())
                                         : QString::fromStdString(left->dump());
        if (!text.isEmpty())
            read.leftAt = std::move(text);
    }
    return read;
}

bool ParticipantBusRow::matches(const RemoteParticipantState& tile) const
{
    const QString& key = mediaIdentity.isEmpty() ? userId : mediaIdentity;
    if (!key.isEmpty() && tile.identity == key)
        return true;
    return !userId.isEmpty() && tile.userId == userId;
}

QString ConnectingSeed::toString() const
{
    return QStringLiteral("ConnectingSeed(userId: ") + userId + QStringLiteral(", identity: ") + identity
         + QStringLiteral(", since: ") + formatWireTime(since) + QStringLiteral(", failed: ")
         + (failed ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(')');
}

QString stableKey(const QString& identity)
{
    return QStringLiteral("id:") + identity;
}

int ParticipantOrdering::ordinalOf(const QString& identity)
{
    const QString key = stableKey(identity);
    const auto found = _ordinals.constFind(key);
    if (found != _ordinals.constEnd())
        return *found;
    const int ordinal = _next++;
    _ordinals.insert(key, ordinal);
    return ordinal;
}

std::optional<QString> ActiveSpeakerDetector::update(const QList<QString>& speakers)
{
    if (!speakers.isEmpty()) {
        _current = speakers.first();
        _silent = 0;
        return _current;
    }
    if (!_current)
        return std::nullopt;
    ++_silent;
    if (_silent < kHold)
        return _current;
    _current.reset();
    _silent = 0;
    return std::nullopt;
}

QList<CallPerson> selectCallRoster(const CallRosterSelf& self, const QSet<QString>& heldUserIds,
                                   ParticipantOrdering& ordering, const CallTiles& tiles,
                                   const ConnectingSeeds& seeds, const QSet<QString>& speaking)
{
    QList<CallPerson> roster;
    roster.reserve(1 + tiles.size() + seeds.size());
    CallPerson local;
    local.key = QStringLiteral("local");
    local.identity = QLatin1String(kLocalIdentity);
    local.userId = self.userId;
    local.isLocal = true;
    local.name = self.name.isEmpty() ? self.signedInName : self.name;
    local.avatarUrl = self.avatarUrl;
    local.ordinal = -1;
    local.muted = self.muted;
    local.speaking = self.speaking && !self.muted;
    local.hasVideo = !self.cameraOff;
    local.sharingScreen = self.sharingScreen;
    local.presence = self.reconnecting ? CallPresence::reconnecting : CallPresence::connected;
    roster.append(std::move(local));

    for (const RemoteParticipantState& tile : tiles) {
        CallPerson person;
        person.key = stableKey(tile.identity);
        person.identity = tile.identity;
        person.userId = tile.userId;
        person.name = tile.displayName;
        person.avatarUrl = tile.avatarUrl;
        person.ordinal = ordering.ordinalOf(tile.identity);
        person.muted = tile.isAudioMuted;
        person.speaking = speaking.contains(tile.identity);
        person.hasVideo = !tile.isVideoMuted;
        person.sharingScreen = tile.isScreenSharing;
        if (tile.isReconnecting)
            person.presence = CallPresence::reconnecting;
        else if (tile.userId && heldUserIds.contains(*tile.userId))
            person.presence = CallPresence::onHold;
        else
            person.presence = CallPresence::connected;
        roster.append(std::move(person));
    }
    for (const ConnectingSeed& seed : seeds) {
        if (tileHasUserOrIdentity(tiles, seed.userId, seed.identity))
            continue;
        CallPerson person;
        person.key = stableKey(seed.identity);
        person.identity = seed.identity;
        person.userId = seed.userId;
        person.name = seed.name.value_or(QStringLiteral("Participant"));
        person.avatarUrl = seed.avatarUrl;
        person.ordinal = ordering.ordinalOf(seed.identity);
        person.presence = seed.failed ? CallPresence::failed : CallPresence::connecting;
        roster.append(std::move(person));
    }
    std::stable_sort(roster.begin() + 1, roster.end(),
                     [](const CallPerson& a, const CallPerson& b) { return a.ordinal < b.ordinal; });
    return roster;
}

std::optional<QString> survivingPin(const QList<CallPerson>& roster, const std::optional<QString>& pinned)
{
    if (!pinned)
        return std::nullopt;
    if (*pinned == QLatin1String(kLocalIdentity))
        return pinned;
    for (const CallPerson& person : roster) {
        if (!person.isLocal && person.identity == *pinned)
            return pinned;
    }
    return std::nullopt;
}

std::optional<CallCard> selectStage(const QList<CallPerson>& roster, const std::optional<QString>& pinned)
{
    if (!pinned)
        return std::nullopt;
    for (const CallPerson& person : roster) {
        if (person.identity != *pinned)
            continue;
        std::optional<CallFeedKind> feed;
        if (person.sharingScreen)
            feed = CallFeedKind::screen;
        else if (person.hasVideo)
            feed = CallFeedKind::camera;
        return CallCard{person.key, person, feed};
    }
    return std::nullopt;
}

QList<CallCard> selectCallCards(const QList<CallPerson>& roster, const std::optional<CallCard>& stage)
{
    QList<CallCard> cards;
    cards.reserve(roster.size() + 4);
    for (const CallPerson& person : roster) {
        const bool staged = stage && stage->person.key == person.key;
        const std::optional<CallFeedKind> camera
            = person.hasVideo ? std::optional<CallFeedKind>(CallFeedKind::camera) : std::nullopt;
        if (person.sharingScreen) {
            cards.append(CallCard{person.key, person, camera});
            if (!staged)
                cards.append(CallCard{person.key + QStringLiteral(":screen"), person, CallFeedKind::screen});
        } else {
            cards.append(CallCard{person.key, person, staged ? std::nullopt : camera});
        }
    }
    return cards;
}

CallStaging autoStage(const QList<CallPerson>& roster, const CallStaging& staging, const QSet<QString>& sharingNow,
                      const QSet<QString>& sharingBefore)
{
    CallStaging next = staging;
    if (next.autoStaged && !sharingNow.contains(*next.autoStaged)) {
        if (next.pinned == next.autoStaged)
            next.pinned.reset();
        next.autoStaged.reset();
    }
    if (next.pinned) {
        for (const CallPerson& person : roster) {
            if (person.identity == *next.pinned && (person.sharingScreen || person.hasVideo))
                return next;
        }
    }
    for (const CallPerson& person : roster) {
        if (!person.isLocal && sharingNow.contains(person.identity) && !sharingBefore.contains(person.identity)) {
            next.pinned = person.identity;
            next.autoStaged = person.identity;
            return next;
        }
    }
    return next;
}

QSet<QString> liveScreenIdentities(const CallTiles& tiles)
{
    QSet<QString> sharing;
    for (const RemoteParticipantState& tile : tiles) {
        if (tile.isScreenSharing)
            sharing.insert(tile.identity);
    }
    return sharing;
}

bool isPresent(const CallPerson& person)
{
    return person.presence == CallPresence::connected || person.presence == CallPresence::reconnecting
        || person.presence == CallPresence::onHold;
}

int countPresent(const QList<CallPerson>& roster)
{
    return static_cast<int>(std::count_if(roster.begin(), roster.end(), isPresent));
}

QString callPeopleSearchTerm(const QString& query)
{
    return query.trimmed().toLower();
}

QList<CallPerson> callPeopleShown(const QList<CallPerson>& roster, const QString& term)
{
    QList<CallPerson> shown;
    shown.reserve(roster.size());
    const auto matches = [&term](const CallPerson& person) {
        return term.isEmpty() || person.name.contains(term, Qt::CaseInsensitive);
    };
    for (const bool present : {true, false}) {
        for (const CallPerson& person : roster) {
            if (isPresent(person) == present && matches(person))
                shown.append(person);
        }
    }
    return shown;
}

QString participantCountLabel(int count)
{
    return count == 1 ? QStringLiteral("1 participant") : QString::number(count) + QStringLiteral(" participants");
}

CallTiles applyParticipantBusRow(const CallTiles& tiles, const ParticipantBusRow& row)
{
    if (row.userId.isEmpty() || row.leftAt)
        return tiles;
    const std::optional<QString> name = nonBlankTrimmed(row.displayName);
    CallTiles changed;
    bool differs = false;
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        const RemoteParticipantState& tile = tiles[i];
        if (!row.matches(tile))
            continue;
        RemoteParticipantState copy = tile;
        if (!copy.userId)
            copy.userId = row.userId;
        if (name)
            copy.displayName = *name;
        if (row.avatarUrl)
            copy.avatarUrl = row.avatarUrl;
        if (copy == tile)
            continue;
        if (!differs) {
            changed = tiles;
            differs = true;
        }
        changed[i] = std::move(copy);
    }
    return differs ? changed : tiles;
}

ConnectingSeeds reconcileSeeds(const ConnectingSeeds& previous, const QList<ParticipantBusRow>& rows,
                               const CallTiles& tiles, const QString& ownUserId, Instant now)
{
    ConnectingSeeds next;
    QSet<QString> seeded;
    for (const ParticipantBusRow& row : rows) {
        if (row.userId.isEmpty() || row.userId == ownUserId || row.leftAt || row.notInCall
            || seeded.contains(row.userId))
            continue;
        if (std::any_of(tiles.begin(), tiles.end(), [&](const RemoteParticipantState& t) { return row.matches(t); }))
            continue;
        const ConnectingSeed* before = nullptr;
        for (const ConnectingSeed& seed : previous) {
            if (seed.userId == row.userId) {
                before = &seed;
                break;
            }
        }
        ConnectingSeed seed;
        seed.userId = row.userId;
        seed.identity = row.mediaIdentity.isEmpty() ? row.userId : row.mediaIdentity;
        seed.since = before ? before->since : now;
        seed.name = nonBlankTrimmed(row.displayName);
        if (!seed.name && before)
            seed.name = before->name;
        seed.avatarUrl = row.avatarUrl ? row.avatarUrl : (before ? before->avatarUrl : std::nullopt);
        seed.failed = before && before->failed;
        seeded.insert(row.userId);
        next.append(std::move(seed));
    }
    return next == previous ? previous : next;
}

ConnectingSeeds markConnectFailed(const ConnectingSeeds& seeds, Instant cutoff)
{
    ConnectingSeeds changed;
    bool differs = false;
    for (qsizetype i = 0; i < seeds.size(); ++i) {
        if (seeds[i].failed || seeds[i].since > cutoff)
            continue;
        if (!differs) {
            changed = seeds;
            differs = true;
        }
        changed[i].failed = true;
    }
    return differs ? changed : seeds;
}

std::optional<Instant> nextConnectDeadline(const ConnectingSeeds& seeds)
{
    std::optional<Instant> earliest;
    for (const ConnectingSeed& seed : seeds) {
        if (seed.failed)
            continue;
        const Instant due = seed.since.plusMillis(kCallConnectWindowMs);
        if (!earliest || due < *earliest)
            earliest = due;
    }
    return earliest;
}

ConnectingSeeds dropSeed(const ConnectingSeeds& seeds, const QString& userId)
{
    for (qsizetype i = 0; i < seeds.size(); ++i) {
        if (seeds[i].userId == userId) {
            ConnectingSeeds without = seeds;
            without.removeAt(i);
            return without;
        }
    }
    return seeds;
}

QString describeParticipants(const CallTiles& tiles)
{
    QStringList parts;
    for (qsizetype i = 0; i < tiles.size() && i < 12; ++i) {
        const RemoteParticipantState& tile = tiles[i];
        parts.append(tile.identity + QLatin1Char('/')
                     + (isGenericParticipantName(tile.displayName) ? QStringLiteral("unnamed") : QStringLiteral("named"))
                     + QLatin1Char('/')
                     + (tile.isAudioMuted && tile.isVideoMuted ? QStringLiteral("muted") : QStringLiteral("live")));
    }
    return parts.join(QLatin1Char(','));
}

bool isGenericParticipantName(const QString& name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() || trimmed == QLatin1String("Participant") || trimmed.startsWith(QLatin1String("User "));
}

RestoredLocalMediaState restoredLocalMediaState(std::optional<bool> savedMuted, std::optional<bool> savedCameraOff,
                                                bool defaultCameraOff)
{
    return RestoredLocalMediaState{savedMuted.value_or(false), savedCameraOff.value_or(defaultCameraOff)};
}

QString displayNameForUserRow(const Json& userRow, const QString& userId)
{
    // A blank display name falls back to the id as well: the rows and the profile read treat blank as absent.
    if (std::optional<QString> name = nonBlankTrimmed(JsonRead::text(userRow, "display_name")))
        return *name;
    const qsizetype at = userId.indexOf(QLatin1Char('@'));
    return at < 0 ? userId : userId.left(at);
}

bool isStandInCallRoom(const QString& roomId)
{
    return roomId.startsWith(QLatin1String("call_chat_"));
}

bool callLeftRoom(const QString& pageRoomId, const QString& callRoomId)
{
    return !callRoomId.isEmpty() && callRoomId != pageRoomId && !isStandInCallRoom(pageRoomId);
}

bool callRoomNeedsResolving(const std::optional<QString>& lastResolved, const QString& callRoomId)
{
    return !lastResolved || *lastResolved != callRoomId;
}

} // namespace tolvik

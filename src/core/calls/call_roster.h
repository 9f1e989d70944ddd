#pragma once

#include "utils/json/json.h"
#include "utils/time/instant.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

namespace tolvik {

// What the media side reports of one remote participant's media.
struct CallPeerMedia
{
    bool micOn = false;
    bool cameraOn = false;
    bool screenSharing = false;
    bool qualityLost = false;
};

// The tile of one remote participant whose media is in the call.
struct RemoteParticipantState
{
    QString identity; // the media identity: the tile's key
    std::optional<QString> userId;
    QString displayName;
    std::optional<QString> avatarUrl;
    bool isVideoMuted = true;
    bool isAudioMuted = false;
    bool isScreenSharing = false;
    bool isReconnecting = false;

    static RemoteParticipantState fromPeer(QString identity, const CallPeerMedia& media, QString displayName,
                                           std::optional<QString> userId,
                                           std::optional<QString> avatarUrl = std::nullopt);
    RemoteParticipantState withMedia(const CallPeerMedia& media) const;

    bool operator==(const RemoteParticipantState&) const = default;
};

// The remote tiles in the order they came; identities are unique.
using CallTiles = QList<RemoteParticipantState>;

// One participant row of the backend's call state.
struct ParticipantBusRow
{
    QString userId;        // trimmed; empty: no user
    std::optional<QString> displayName;
    std::optional<QString> avatarUrl;
    QString mediaIdentity; // trimmed; empty: none
    std::optional<QString> leftAt;
    // Rung, declined or missed: listed by the call but never in it (no tile, no seed).
    bool notInCall = false;

    // std::invalid_argument for a text field of another type or a non-bool "is_muted".
    static ParticipantBusRow fromRealtimeRow(const Json& row);
    bool matches(const RemoteParticipantState& tile) const;
};

// Someone the backend counts in the call whose media has not arrived yet.
struct ConnectingSeed
{
    QString userId;
    QString identity; // the row's media identity, else the user id
    Instant since;    // first seen as expected
    std::optional<QString> name;
    std::optional<QString> avatarUrl;
    bool failed = false;

    bool operator==(const ConnectingSeed&) const = default;
    QString toString() const;
};

// The seeds in the order they came; user ids are unique.
using ConnectingSeeds = QList<ConnectingSeed>;

enum class CallPresence { connecting, connected, reconnecting, onHold, failed };
enum class CallFeedKind { camera, screen };

// One person of the roster.
struct CallPerson
{
    QString key;      // "local", or "id:" and the identity
    QString identity; // "@local" for this user
    std::optional<QString> userId;
    bool isLocal = false;
    QString name;
    std::optional<QString> avatarUrl;
    int ordinal = -1;
    bool muted = false;
    bool speaking = false;
    CallPresence presence = CallPresence::connected;
    bool hasVideo = false;
    bool sharingScreen = false;

    bool operator==(const CallPerson&) const = default;
};

// One card of the tile area; no feed shows the avatar.
struct CallCard
{
    QString key;
    CallPerson person;
    std::optional<CallFeedKind> feed;

    bool operator==(const CallCard&) const = default;
};

// This user as the roster shows them.
struct CallRosterSelf
{
    std::optional<QString> userId;
    QString name;         // the call's own name for this user; empty: the signed-in name
    QString signedInName;
    std::optional<QString> avatarUrl;
    bool muted = false;
    bool speaking = false;
    bool cameraOff = true;
    bool sharingScreen = false;
    bool reconnecting = false;
};

inline constexpr const char* kLocalIdentity = "@local";
inline constexpr qint64 kCallConnectWindowMs = 45000;

// "id:" and the identity.
QString stableKey(const QString& identity);

// Places in the roster that never change for the life of a call page: the first time a key is
// met it gets the next ordinal, and keeps it after the person left and came back.
class ParticipantOrdering
{
public:
    int ordinalOf(const QString& identity);

private:
    QHash<QString, int> _ordinals;
    int _next = 0;
};

// Keeps a speaker active through two silent updates and drops them at the third.
class ActiveSpeakerDetector
{
public:
    static constexpr int kHold = 3;
    std::optional<QString> update(const QList<QString>& speakers);

private:
    std::optional<QString> _current;
    int _silent = 0;
};

// This user first, then the tiles and the seeds without a tile, by ordinal.
QList<CallPerson> selectCallRoster(const CallRosterSelf& self, const QSet<QString>& heldUserIds,
                                   ParticipantOrdering& ordering, const CallTiles& tiles,
                                   const ConnectingSeeds& seeds, const QSet<QString>& speaking);
// The pin that still names someone: "@local" always, another identity while a remote person has it.
std::optional<QString> survivingPin(const QList<CallPerson>& roster, const std::optional<QString>& pinned);
std::optional<CallCard> selectStage(const QList<CallPerson>& roster, const std::optional<QString>& pinned);
QList<CallCard> selectCallCards(const QList<CallPerson>& roster, const std::optional<CallCard>& stage);

// The auto-staged identity and the pin.
struct CallStaging
{
    std::optional<QString> autoStaged;
    std::optional<QString> pinned;
    bool operator==(const CallStaging&) const = default;
};
// A new screen share takes the stage unless a pin with a feed holds it; an auto-staged share that
// stopped gives it up.
CallStaging autoStage(const QList<CallPerson>& roster, const CallStaging& staging, const QSet<QString>& sharingNow,
                      const QSet<QString>& sharingBefore);
QSet<QString> liveScreenIdentities(const CallTiles& tiles);
bool isPresent(const CallPerson& person);
int countPresent(const QList<CallPerson>& roster);
// The people panel's term: the query trimmed and lower-cased.
QString callPeopleSearchTerm(const QString& query);
// The people panel's rows: present people first, then the rest, each in roster order; with a
// term only those whose lower-cased name contains it.
QList<CallPerson> callPeopleShown(const QList<CallPerson>& roster, const QString& term);
// "1 participant", else "<n> participants".
QString participantCountLabel(int count);

// The tiles the row names, renamed; the given list itself when nothing changed.
CallTiles applyParticipantBusRow(const CallTiles& tiles, const ParticipantBusRow& row);
// The seeds of the rows' users who have no tile yet; the previous list itself when unchanged.
ConnectingSeeds reconcileSeeds(const ConnectingSeeds& previous, const QList<ParticipantBusRow>& rows,
                               const CallTiles& tiles, const QString& ownUserId, Instant now);
// Seeds expected at or before `cutoff` are failed; the given list itself when none is.
ConnectingSeeds markConnectFailed(const ConnectingSeeds& seeds, Instant cutoff);
std::optional<Instant> nextConnectDeadline(const ConnectingSeeds& seeds);
ConnectingSeeds dropSeed(const ConnectingSeeds& seeds, const QString& userId);

QString describeParticipants(const CallTiles& tiles);
// Blank, "Participant", or beginning "User ".
bool isGenericParticipantName(const QString& name);

struct RestoredLocalMediaState
{
    bool muted = false;
    bool videoOff = true;
    bool operator==(const RestoredLocalMediaState&) const = default;
};
RestoredLocalMediaState restoredLocalMediaState(std::optional<bool> savedMuted, std::optional<bool> savedCameraOff,
                                                bool defaultCameraOff);
// The record's trimmed "display_name", else the user id up to its first "@".
QString displayNameForUserRow(const Json& userRow, const QString& userId);

// A provisional call room: its id begins "call_chat_".
bool isStandInCallRoom(const QString& roomId);
// The call moved out of the page's room (never from a provisional one).
bool callLeftRoom(const QString& pageRoomId, const QString& callRoomId);
bool callRoomNeedsResolving(const std::optional<QString>& lastResolved, const QString& callRoomId);

} // namespace tolvik

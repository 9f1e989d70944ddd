#pragma once

#include "models/connectors/github_installations.h"
#include "models/mail/managed_mail_address.h"
#include "models/ways_in/event_source.h"
#include "models/ways_in/room_intake.h"
#include "models/ways_in/ways_in_snapshot.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class GitHubAppService;
class MailMessageService;
class Preferences;

// The backend's ways into a room: its inbound event sources (webhooks, forms,
// the GitHub route) and its mail intake address, plus a per-user, per-room
// snapshot of both in the preferences store. Requests fail with the backend
// client's errors, untranslated; ids go through pathPart, so a bad id fails
// "not_found" before anything is sent. A malformed answer fails with
// RecordFormatError or JsonFormatError. Keeps nothing between calls.
class WaysInService
{
public:
    // Asks with `tokens`, its account's (none: nobody's). Null `mail`: the intake candidates fail
    // as not signed in; null `preferences`: the process-wide ones, looked up at every call; null
    // `github`: the installations fail as not signed in.
    explicit WaysInService(std::function<std::optional<QString>()> tokens, MailMessageService* mail = nullptr,
                           GitHubAppService* github = nullptr, Preferences* preferences = nullptr);
    virtual ~WaysInService() = default;

    // GET "/event-sources?room_id=": the object entries of "items", in order.
    [[nodiscard]] virtual QCoro::Task<QList<EventSource>> listRoomSources(QString roomId);
    [[nodiscard]] virtual QCoro::Task<EventSource> createSource(QString displayName, QString roomId, QString slug);
    // The answer carries the secret hook URL; it is never cached or logged.
    [[nodiscard]] virtual QCoro::Task<SourceToken> rotateSource(QString sourceId);
    // Sends the whole settings map.
    [[nodiscard]] virtual QCoro::Task<EventSource> configureSource(QString sourceId, Json settings);
    [[nodiscard]] virtual QCoro::Task<EventSource> disableSource(QString sourceId);

    [[nodiscard]] virtual QCoro::Task<RoomIntake> getRoomIntake(QString roomId);
    // With an address id only "address_id" is sent; otherwise "create" (or null).
    [[nodiscard]] virtual QCoro::Task<RoomIntake> setRoomIntake(QString roomId, std::optional<QString> addressId,
                                                                std::optional<HostedIntakeAddress> create);
    // A PUT with an empty object.
    [[nodiscard]] virtual QCoro::Task<RoomIntake> releaseRoomIntake(QString roomId);

    // The user's managed addresses, agents' addresses left out.
    [[nodiscard]] virtual QCoro::Task<QList<ManagedMailAddress>> intakeCandidates();
    // None unless hosted mail is available with a domain and the workspace has
    // the hosted-mail tool installed; fails when either request fails.
    [[nodiscard]] virtual QCoro::Task<std::optional<HostedMailOffer>> hostedMailOffer(QString teamId);
    [[nodiscard]] virtual QCoro::Task<GitHubInstallations> githubInstallations(QString teamId);

    static QString cacheKey(const QString& userId, const QString& roomId);
    // None when nothing is stored or it cannot be read.
    std::optional<WaysInSnapshot> readCache(const QString& userId, const QString& roomId) const;
    // Never fails its caller.
    void writeCache(const QString& userId, const QString& roomId, const WaysInSnapshot& snapshot);

private:
    Preferences& preferences() const;

    std::function<std::optional<QString>()> _tokens;
    MailMessageService* _mail;
    GitHubAppService* _github;
    Preferences* _preferences;
};

} // namespace tolvik

#pragma once

#include "models/connectors/github_installations.h"
#include "models/mail/managed_mail_address.h"
#include "models/ways_in/room_intake.h"

#include <qcoro/qcorotask.h>
#include <exception>

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

class StateContainer;

// What a room's ways-in rows look up beside the room's own holder, asked of the window's ways-in
// service at the time of each call. Each fails as the service does.
struct WaysInLookups
{
    // What a room's panel shows for a failed change: the connection sentence, the backend's own
    // words for a refusal, else `fallback`.
    static QString failureText(const std::exception_ptr& failure,
                               const QString& fallback = QStringLiteral("Something went wrong. Please try again."));
    std::function<QCoro::Task<GitHubInstallations>(QString teamId)> githubInstallations;
    // The addresses the room's intake may use.
    std::function<QCoro::Task<QList<ManagedMailAddress>>()> intakeCandidates;
    // None: the team's hosted-mail tool offers no address.
    std::function<QCoro::Task<std::optional<HostedMailOffer>>(QString teamId)> hostedMailOffer;
};

// Over the window of `state`; a call after it closed fails.
WaysInLookups waysInLookups(StateContainer& state);

} // namespace tolvik

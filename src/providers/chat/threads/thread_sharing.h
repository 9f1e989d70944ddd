#pragma once

#include "services/api/api_service.h"
#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvik {

class AccountSession;
class StateContainer;

// The requests a thread's share sheet makes: the price of a share, the share
// itself, and where the thread is placed. A small value over the account's
// backend client, so the sheet never holds the client itself.
class ThreadSharing
{
public:
    explicit ThreadSharing(ApiService& api) : _api(&api) {}

    // What sharing `threadId` with `target` would grant.
    [[nodiscard]] QCoro::Task<Json> preview(QString threadId, ThreadShareTarget target) const;
    [[nodiscard]] QCoro::Task<Json> share(QString threadId, ThreadShareTarget target) const;
    [[nodiscard]] QCoro::Task<QList<Json>> placements(QString threadId) const;
    // The ids of the placements removed.
    [[nodiscard]] QCoro::Task<QStringList> unshare(QString threadId, QString placementId) const;

private:
    ApiService* _api;
};

// Over the session's backend client.
ThreadSharing threadSharingOf(AccountSession& session);
// Over the window's account's; none while signed out.
std::optional<ThreadSharing> threadSharingOf(StateContainer& container);

} // namespace tolvik

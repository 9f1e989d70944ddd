#pragma once

#include "core/config/app_constants.h"
#include "database/cache_test_support.h"
#include "database/teams/team_cache_helper.h"
#include "http_message.h"
#include "models/chat/rooms/chat_room.h"
#include "models/teams/team_member.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "services/teams/team_service.h"
#include "support/devbackend_fixture.h"
#include "support/process_tokens.h"
#include "support/wait_for_task.h"
#include "utils/json/json.h"
#include "utils/time/iso_time.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <optional>
#include <utility>

namespace tolvik::test {

inline bool teamsWiringSpinUntil(const std::function<bool()>& done, int capMs = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < capMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// The JSON a request to the stand-in carried; discarded when it carried none.
inline Json teamsRequestBody(const devbackend::HttpRequest& request)
{
    return parseJson(QByteArrayView(request.body)).value_or(Json());
}

// A member row as the backend sends it.
inline TeamMember teamsMemberRow(const QString& teamId, const QString& userId, const char* role)
{
    return TeamMember::fromJson(Json{{"id", QString(teamId + QLatin1Char(':') + userId).toStdString()},
                                     {"team_id", teamId.toStdString()},
                                     {"user_id", userId.toStdString()},
                                     {"role", role},
                                     {"joined_at", "2024-05-01T10:00:00Z"}});
}

// A group room of the chat cache, in `teamId`'s team or in none.
inline ChatRoom teamsChatRoom(const QString& id, std::optional<QString> teamId)
{
    ChatRoom room;
    room.id = id;
    room.name = QStringLiteral("Room ") + id;
    room.type = ChatRoomType::group;
    room.createdBy = QStringLiteral("u1");
    room.createdAt = *parseIsoStrict(QStringLiteral("2026-01-01T00:00:00Z"));
    room.updatedAt = room.createdAt;
    room.teamId = std::move(teamId);
    return room;
}

// The in-process stand-in with the process's backend address and trusted
// hosts pointed at it; backend calls carry `signedIn`'s token.
class TeamsBackendTest : public CacheFolderTest
{
protected:
    void SetUp() override
    {
        url = backend.baseUrl().toString();
        AppConstants::setBackendUrl(url);
        HttpTransport::setTrustedHosts({url});
        test::showProcessTokens([this] { return clientToken(); });
    }
    void TearDown() override
    {
        test::hideProcessTokens();
        HttpTransport::setTrustedHosts({});
        AppConstants::setBackendUrl(QString());
        if (std::exchange(_environmentLoaded, false))
            AppConstants::unloadEnvironmentForTesting();
    }

    // An environment naming the stand-in as "BACKEND_URL", taken back at the end.
    void loadBackendEnvironment()
    {
        AppConstants::loadEnvironment({{QStringLiteral("BACKEND_URL"), url}});
        _environmentLoaded = true;
    }

    // The token BackendJsonClient sends.
    virtual std::optional<QString> clientToken() { return signedIn.accessToken; }

    // TeamService acting for `signedIn`, or for nobody once `signedOut`.
    TeamServiceOptions signedInOptions()
    {
        TeamServiceOptions o;
        o.transport = &HttpTransport::instance();
        o.cache = &cache;
        o.currentUserId = [this]() -> std::optional<QString> {
            if (signedOut)
                return std::nullopt;
            return signedIn.userId;
        };
        o.accessToken = [this]() -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> token = signedIn.accessToken; // a copy: co_return may move from what it names
            co_return token;
        };
        o.currentToken = [this] { return clientToken(); };
        return o;
    }

    DevBackendFixture backend;
    // The team cache of the services a test makes, in the test's folder.
    TeamCacheHelper cache;
    QString url;
    DevBackendAccount signedIn;
    bool signedOut = false;

private:
    bool _environmentLoaded = false;
};

} // namespace tolvik::test

#pragma once

#include "database/community/community_cache_helper.h"
#include "providers/community/community_feed.h"
#include "services/community/community_service.h"
#include "services/session/account_session.h"
#include "support/test_session.h"
#include "support/wait_for_task.h"

#include <memory>

namespace tolvik::test {

// The account's community client, counting the Pulse pages it asks for.
class CountingCommunityService final : public CommunityService
{
public:
    // Without the gateway, only what a test hands the feed reaches it (no pushes of its own posts).
    explicit CountingCommunityService(AccountSession& session, bool withGateway = true)
        : CommunityService(BackendJsonClient(session.credentials().currentToken), withGateway ? &session.gateway() : nullptr)
    {
    }
    QCoro::Task<CommunityPage<PulseEntry>> getPulse(std::optional<PulseKind> kind, std::optional<QString> teamId,
                                                    std::optional<QString> cursor) override
    {
        ++pulseAsks;
        return CommunityService::getPulse(kind, std::move(teamId), std::move(cursor));
    }
    int pulseAsks = 0;
};

// Ada's and Bo's accounts in Acme, and feeds of Ada's built over her session's parts.
class CommunityAccounts
{
public:
    CommunityAccounts()
    {
        acme = process.backend()->createTeam(QStringLiteral("Acme"), QStringLiteral("company"), ada.account().userId);
        process.backend()->addTeamMember(acme, bo.account().userId, QStringLiteral("member"));
    }

    std::unique_ptr<AllCommunityNotifier> feed(std::optional<QString> teamId, CommunityFilter filter = {},
                                               CountingCommunityService* over = nullptr)
    {
        AllCommunityNotifier::Deps deps;
        deps.service = over ? over : &service;
        deps.cache = &CommunityCacheHelper::of(ada.session());
        deps.registry = &ada.session().syncRegistry();
        deps.open = &CommunityOpenFeeds::of(ada.session());
        deps.onConnect = gatewayNeverConnects();
        deps.scheduler = &process.clock();
        return std::make_unique<AllCommunityNotifier>(std::move(teamId), filter, std::move(deps));
    }
    CommunityPost post(TestSession& who, const QString& title, std::optional<QString> teamId)
    {
        CommunityService client(BackendJsonClient(who.session().credentials().currentToken));
        CommunityPostDraft draft;
        draft.title = title;
        draft.teamId = std::move(teamId);
        return waitForTask(client.createPost(draft));
    }
    static QStringList titles(const CommunityFeedState& state)
    {
        QStringList out;
        for (const PulseEntry& entry : state.entries)
            out << (entry.post ? entry.post->title : entry.id);
        return out;
    }

    TestProcessContext process;
    TestSession ada{process, process.account(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))};
    TestSession bo{process, process.account(QStringLiteral("bo@example.com"), QStringLiteral("Bo"))};
    CountingCommunityService service{ada.session()};
    QString acme;
};

} // namespace tolvik::test

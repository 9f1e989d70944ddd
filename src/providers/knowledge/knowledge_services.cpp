#include "providers/knowledge/knowledge_services.h"

#include "services/knowledge/content_interaction_service.h"
#include "services/knowledge/knowledge_content_service.h"
#include "services/knowledge/knowledge_streams.h"
#include "services/media/public_image_fetch.h"
#include "services/session/process_context.h"
#include "services/session/session_service.h"
#include "providers/session/account_session_provider.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"

namespace tolvik {

ContentInteractionService& sessionContentInteractions(AccountSession& session)
{
    return sessionService<ContentInteractionService>(session, [](AccountSession& owner) {
        return std::make_unique<ContentInteractionService>(BackendJsonClient(owner.credentials().currentToken));
    });
}

KnowledgeContentService& sessionKnowledgeContent(AccountSession& session)
{
    return sessionService<KnowledgeContentService>(session, [](AccountSession& owner) {
        KnowledgeContentService::Deps deps;
        deps.tokens = owner.credentials().currentToken;
        deps.bookmarks = [&owner]() { return sessionContentInteractions(owner).getBookmarkedItems(); };
        deps.clock = &owner.process().clock;
        deps.transport = &owner.process().transport;
        deps.hosts = KnowledgeSourceHosts::fromEnvironment();
        return std::make_unique<KnowledgeContentService>(std::move(deps));
    });
}

KnowledgeStreamLookup& sessionKnowledgeStreams(AccountSession& session)
{
    return sessionService<KnowledgeStreamLookup>(session, [](AccountSession& owner) {
        KnowledgeStreamLookup::Deps deps;
        deps.tokens = owner.credentials().currentToken;
        HttpTransport* transport = &owner.process().transport;
        const QString siteApi = sessionKnowledgeContent(owner).hosts().videoSiteApi;
        deps.makeVideoClient = [transport, siteApi]() -> std::unique_ptr<VideoSiteClient> {
            return std::make_unique<JsonVideoSiteClient>(*transport, siteApi);
        };
        return std::make_unique<KnowledgeStreamLookup>(std::move(deps));
    });
}

std::function<QCoro::Task<QImage>(QString url, int decodeWidth)> knowledgeNetworkImages()
{
    return [](QString url, int decodeWidth) { return fetchPublicImage(std::move(url), decodeWidth); };
}

QCoro::Task<std::optional<QString>> windowKnowledgeStream(QPointer<StateContainer> window, QString videoId)
{
    AccountSession* account = window ? sessionOf(*window) : nullptr;
    if (!account)
        co_return std::nullopt;
    QCoro::Task<std::optional<QString>> finding = sessionKnowledgeStreams(*account).streamFor(std::move(videoId));
    co_return co_await std::move(finding);
}

std::optional<QString> windowKnowledgeVideoImageHost(StateContainer& window)
{
    if (AccountSession* account = sessionOf(window))
        return sessionKnowledgeContent(*account).hosts().videoImages;
    return std::nullopt;
}

std::optional<QString> windowKnowledgeArchiveReader(StateContainer& window)
{
    if (AccountSession* account = sessionOf(window))
        return sessionKnowledgeContent(*account).hosts().archiveReader;
    return std::nullopt;
}

void recordWindowKnowledgeShare(StateContainer& window, const QString& contentId, const QString& typeName)
{
    if (AccountSession* account = sessionOf(window))
        spawn(sessionContentInteractions(*account).recordShare(contentId, typeName), "recording a share");
}

} // namespace tolvik

#include "providers/knowledge/knowledge_services.h"

#include "services/knowledge/content_interaction_service.h"
#include "services/knowledge/knowledge_content_service.h"
#include "services/knowledge/knowledge_streams.h"
#include "services/media/public_image_fetch.h"
#include "services/session/process_context.h"
#include "services/session/session_service.h"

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

} // namespace tolvik

#include "providers/knowledge/knowledge_services.h"

#include "services/knowledge/content_interaction_service.h"
#include "services/knowledge/knowledge_content_service.h"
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

} // namespace tolvik

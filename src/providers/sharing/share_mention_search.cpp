#include "providers/sharing/share_mention_search.h"

#include "providers/session/account_session_provider.h"

#include <memory>

namespace tolvik {

ShareMentionSearch makeShareMentionSearch(StateContainer& window)
{
    auto client = std::make_shared<SearchService>(nullptr, windowTokensAtCall(window));
    ShareMentionSearch made;
    made.search = [client](QString query, std::optional<QString> workspaceId, SearchOptions options) {
        return client->search(query, std::move(workspaceId), std::move(options));
    };
    made.cancel = [client] { client->cancel(); };
    return made;
}

} // namespace tolvik

#include "providers/sharing/share_mention_search.h"

#include <memory>

namespace tolvik {

ShareMentionSearch makeShareMentionSearch()
{
    auto client = std::make_shared<SearchService>();
    ShareMentionSearch made;
    made.search = [client](QString query, std::optional<QString> workspaceId, SearchOptions options) {
        return client->search(query, std::move(workspaceId), std::move(options));
    };
    made.cancel = [client] { client->cancel(); };
    return made;
}

} // namespace tolvik

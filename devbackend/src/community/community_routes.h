#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>

namespace tolvik::devbackend {

using Json = nlohmann::ordered_json;

struct ApiContext;
class Router;
class Store;

// The community feeds, kept in the store's meta table:
//   GET    /api/v1/community/pulse (team_id?, kind?, cursor?, limit <= 100) -> {"items", "next_cursor"}:
//          newest first; without team_id the public posts, with it the workspace's posts and those of
//          its groups the caller is in (403 for a workspace the caller is not in); "kind" keeps entries
//          of that kind (posts are "company"); updates added with standInAddPulseUpdate mix in
//   GET    /api/v1/community/feed (scope, post_id, limit) -> {"posts": [the post] or []}
//   GET    /api/v1/community/feed/unseen (team_id, since) -> {"count"}: the feed's posts by others since
//   POST   /api/v1/community/posts {"team_id"?, "post_type", "title", "body", "tags", ...} -> {"post"}
//   PATCH  /api/v1/community/posts/{id} {"title", "body"} -> {"post"} (the author only)
//   DELETE /api/v1/community/posts/{id} -> {}; POST .../{id}/restore -> {"post"} (the author only)
//   GET    /api/v1/community/posts/{id}/comments (cursor?, limit <= 50) -> {"comments", "next_cursor"}
//   POST   /api/v1/community/posts/{id}/comments {"body", "parent_comment_id"?} -> {"comment"}
//   DELETE /api/v1/community/comments/{id} -> {"comment"}; POST .../{id}/restore -> {"comment"}
//   PUT | DELETE /api/v1/community/posts/{id}/like -> {"liked", "like_count"}
//   POST   /api/v1/community/posts/{id}/boost {"amount"} -> {"boost_count", "spent"}: spends Influence,
//          409 "insufficient_balance" (details "have", "need") when the caller has too little
//   POST   /api/v1/community/bounties/{id}/claim -> {"success": true, "post"}: 409 unless open
//   POST   /api/v1/community/bounties/{id}/complete {"satisfied"} -> {"success": true, "post"}: the
//          author only, 409 unless claimed or submitted; satisfied completes it, else it opens again
// A new post publishes "community.post" {"action": "created", "post_id"} and a like, comment or
// boost {"action": "engaged", "post_id", counts, "comment_id"?} on "community:vandry" (public) or
// "community:" and the post's team.
void registerCommunityRoutes(Router& router, ApiContext& context);

// A discussion post of the team's feed by `userId`, stored as the posts route stores one (nothing
// is published); answers its record.
Json standInPutCommunityPost(Store& store, const QString& teamId, const QString& userId, const QString& authorName,
                             const QString& title, const QString& body);
// Mixes an update entry ({"id", "kind", "at", "update": {...}}) into a feed (none: the public one).
void standInAddPulseUpdate(Store& store, const QString& teamId, const Json& entry);
// Who may read a feed topic "community:<team>": its members; "community:vandry" anyone.
bool communityTopicReadable(Store& store, const QString& topic, const QString& userId);

} // namespace tolvik::devbackend

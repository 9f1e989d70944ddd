// The knowledge feed under "/api/v1/dashboard" and its public sources:
//
//   GET    /dashboard/knowledge?limit=&content_type=  -> {"items": [...]} from the meta
//          "knowledge:items" (a list of feed items; tests and the demo seed it), filtered by
//          the items' "metadata"."contentType" when a type is asked
//   GET    /dashboard/context                          -> {"search_queries": meta "knowledge:context"}
//   POST   /dashboard/knowledge/engagement {content_ids}
//          -> {"counts": {id: {like, bookmark, share, comment}}, "mine": {id: ["like", ...]}}
//          for the ids that have any reaction, comment or share
//   PUT    /dashboard/knowledge/reactions/{type} {content_id, content_type, metadata?}
//   DELETE /dashboard/knowledge/reactions/{type}?content_id=
//   GET    /dashboard/knowledge/bookmarks?limit=       -> {"bookmarks": [{content_id, content_type, metadata}]}
//   GET    /dashboard/knowledge/comments?content_id=&cursor=&limit=
//          -> {"comments": [...], "next_cursor": text or null, "total"}; the cursor is an offset
//   POST   /dashboard/knowledge/comments {content_id, content_type, body, parent_comment_id?}
//          -> {"comment": {...}}
//   DELETE /dashboard/knowledge/comments/{id}         (only the author's own; 404 otherwise)
//   POST   /dashboard/knowledge/shares {content_id, content_type}
//   GET    /dashboard/stream-url?video_id=             -> {"url": text or null} from the meta
//          "knowledge:streams" (an object of video id to stream address)
//
// Reactions, comments and shares live in the meta "knowledge:reactions", "knowledge:comments"
// and "knowledge:shares" (lists of objects).
//
// The public-sources mode, outside "/api/v1" and without sign-in, answers each source's path
// under "/fixtures/knowledge/<source>" with a small fixture, or with the meta
// "knowledge_fixture:<source>" as the body when a test set one: trivia "/api.php", quotes
// "/api/quotes", dev "/api/articles", news "/api/v1/search", papers "/api/query" (40 entries
// paged by start and max_results), openlibrary "/search.json", googlebooks "/books/v1/volumes",
// podcasts "/search", videosite "/api/search" (the same videos for every query) and
// "/api/streams?video_id=" (three muxed streams of the asked id; the meta
// "knowledge_fixture:videosite_streams" replaces them); "/fixtures/knowledge/pages/{slug}" is an
// outside article page, a small HTML page titled after its slug.
#include "api_context.h"
#include "store.h"

#include <nlohmann/json.hpp>

#include <QUrl>
#include <QUuid>

namespace tolvik::devbackend {

namespace {

Json knowledgeRouteList(ApiContext& context, const char* key)
{
    Json list = context.store.metaJson(QString::fromLatin1(key), Json::array());
    return list.is_array() ? list : Json::array();
}

std::string knowledgeRouteText(const RequestBody& body, const char* key)
{
    const auto found = body.find(key);
    return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

HttpResponse knowledgeRouteFixture(ApiContext& context, const char* source, const QByteArray& fallback,
                                   const QByteArray& type = "application/json")
{
    const std::optional<QString> scripted = context.store.meta(QStringLiteral("knowledge_fixture:") + QLatin1String(source));
    return HttpResponse::bytes(200, scripted ? scripted->toUtf8() : fallback, type);
}

QByteArray knowledgeRoutePapers(int start, int max)
{
    constexpr int kTotal = 40;
    QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<feed xmlns="http://www.w3.org/2005/Atom" xmlns:opensearch="http://a9.com/-/spec/opensearch/1.1/">
<opensearch:totalResults>40</opensearch:totalResults>
)";
    for (int i = start; i < std::min(kTotal, start + max); ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        xml += "<entry><id>http://arxiv.example/abs/2401." + n + "</id><title>Focus and\n flow, study " + n +
               "</title><summary>  How people keep\nfocus at work.  </summary><published>2024-01-0" +
               QByteArray::number(i % 9 + 1) + "T00:00:00Z</published><author><name>Ada Byron</name></author>"
               "<author><name>Alan Turing</name></author><link href=\"http://arxiv.example/pdf/2401." + n +
               "\" type=\"application/pdf\"/></entry>\n";
    }
    return xml + "</feed>\n";
}

} // namespace

void registerKnowledgeRoutes(Router& router, ApiContext& context)
{
    router.add("GET", QStringLiteral("/api/v1/dashboard/knowledge"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext&) {
                   const int limit = queryInt(request, QStringLiteral("limit"), 30, 1, 100);
                   const std::string type = request.queryValue(QStringLiteral("content_type")).toStdString();
                   Json items = Json::array();
                   for (const Json& item : knowledgeRouteList(context, "knowledge:items")) {
                       if (static_cast<int>(items.size()) >= limit)
                           break;
                       const Json meta = item.is_object() ? item.value("metadata", Json::object()) : Json::object();
                       const std::string kind = meta.is_object() ? knowledgeRouteText(meta, "contentType") : std::string();
                       if (!type.empty() && (kind.empty() ? std::string("article") : kind) != type)
                           continue;
                       items.push_back(item);
                   }
                   return HttpResponse::json(200, Json{{"items", items}});
               }));
    router.add("GET", QStringLiteral("/api/v1/dashboard/context"),
               withBearer(context, [&context](const HttpRequest&, const AuthContext&) {
                   return HttpResponse::json(
                       200, Json{{"search_queries", context.store.metaJson(QStringLiteral("knowledge:context"), Json::object())}});
               }));
    router.add("POST", QStringLiteral("/api/v1/dashboard/knowledge/engagement"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& auth) {
                   HttpResponse refusal;
                   const std::optional<RequestBody> body = requestObject(request, &refusal);
                   if (!body)
                       return refusal;
                   const Json ids = body->value("content_ids", Json::array());
                   if (!ids.is_array())
                       return HttpResponse::fieldIssue(422, QStringLiteral("content_ids"), QStringLiteral("must be a list"),
                                                       QStringLiteral("list_type"));
                   const Json reactions = knowledgeRouteList(context, "knowledge:reactions");
                   const Json comments = knowledgeRouteList(context, "knowledge:comments");
                   const Json shares = knowledgeRouteList(context, "knowledge:shares");
                   Json counts = Json::object();
                   Json mine = Json::object();
                   const std::string me = auth.userId.toStdString();
                   for (const Json& idValue : ids) {
                       if (!idValue.is_string())
                           continue;
                       const std::string id = idValue.get<std::string>();
                       Json c{{"like", 0}, {"bookmark", 0}, {"share", 0}, {"comment", 0}};
                       Json own = Json::array();
                       bool any = false;
                       for (const Json& r : reactions) {
                           if (knowledgeRouteText(r, "content_id") != id)
                               continue;
                           const std::string kind = knowledgeRouteText(r, "type");
                           if (c.contains(kind))
                               c[kind] = c[kind].get<int>() + 1;
                           if (knowledgeRouteText(r, "user_id") == me)
                               own.push_back(kind);
                           any = true;
                       }
                       for (const Json& comment : comments) {
                           if (knowledgeRouteText(comment, "content_id") == id) {
                               c["comment"] = c["comment"].get<int>() + 1;
                               any = true;
                           }
                       }
                       for (const Json& share : shares) {
                           if (knowledgeRouteText(share, "content_id") == id) {
                               c["share"] = c["share"].get<int>() + 1;
                               any = true;
                           }
                       }
                       if (!any)
                           continue;
                       counts[id] = c;
                       mine[id] = own;
                   }
                   return HttpResponse::json(200, Json{{"counts", counts}, {"mine", mine}});
               }));
    router.add("PUT", QStringLiteral("/api/v1/dashboard/knowledge/reactions/{type}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& auth) {
                   HttpResponse refusal;
                   const std::optional<RequestBody> body = requestObject(request, &refusal);
                   if (!body)
                       return refusal;
                   const std::string type = request.params.value(QStringLiteral("type")).toStdString();
                   const std::string id = knowledgeRouteText(*body, "content_id");
                   if (id.empty())
                       return HttpResponse::fieldIssue(422, QStringLiteral("content_id"), QStringLiteral("Field required"),
                                                       QStringLiteral("missing"));
                   Json reactions = knowledgeRouteList(context, "knowledge:reactions");
                   const std::string me = auth.userId.toStdString();
                   Json kept = Json::array();
                   for (const Json& r : reactions) {
                       if (!(knowledgeRouteText(r, "content_id") == id && knowledgeRouteText(r, "type") == type &&
                             knowledgeRouteText(r, "user_id") == me))
                           kept.push_back(r);
                   }
                   kept.push_back(Json{{"user_id", me},
                                       {"content_id", id},
                                       {"content_type", knowledgeRouteText(*body, "content_type")},
                                       {"type", type},
                                       {"metadata", body->value("metadata", Json::object())}});
                   context.store.setMetaJson(QStringLiteral("knowledge:reactions"), kept);
                   return HttpResponse::json(200, Json{{"ok", true}});
               }));
    router.add("DELETE", QStringLiteral("/api/v1/dashboard/knowledge/reactions/{type}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& auth) {
                   const std::string type = request.params.value(QStringLiteral("type")).toStdString();
                   const std::string id = request.queryValue(QStringLiteral("content_id")).toStdString();
                   const std::string me = auth.userId.toStdString();
                   Json kept = Json::array();
                   for (const Json& r : knowledgeRouteList(context, "knowledge:reactions")) {
                       if (!(knowledgeRouteText(r, "content_id") == id && knowledgeRouteText(r, "type") == type &&
                             knowledgeRouteText(r, "user_id") == me))
                           kept.push_back(r);
                   }
                   context.store.setMetaJson(QStringLiteral("knowledge:reactions"), kept);
                   return HttpResponse::json(200, Json{{"ok", true}});
               }));
    router.add("GET", QStringLiteral("/api/v1/dashboard/knowledge/bookmarks"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& auth) {
                   const int limit = queryInt(request, QStringLiteral("limit"), 50, 1, 200);
                   const std::string me = auth.userId.toStdString();
                   Json bookmarks = Json::array();
                   const Json reactions = knowledgeRouteList(context, "knowledge:reactions");
                   // Newest first.
                   for (auto it = reactions.rbegin(); it != reactions.rend(); ++it) {
                       if (static_cast<int>(bookmarks.size()) >= limit)
                           break;
                       if (knowledgeRouteText(*it, "type") != "bookmark" || knowledgeRouteText(*it, "user_id") != me)
                           continue;
                       bookmarks.push_back(Json{{"content_id", (*it)["content_id"]},
                                                {"content_type", (*it)["content_type"]},
                                                {"metadata", it->value("metadata", Json::object())}});
                   }
                   return HttpResponse::json(200, Json{{"bookmarks", bookmarks}});
               }));
    router.add("GET", QStringLiteral("/api/v1/dashboard/knowledge/comments"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext&) {
                   const std::string id = request.queryValue(QStringLiteral("content_id")).toStdString();
                   const int limit = queryInt(request, QStringLiteral("limit"), 20, 1, 100);
                   const int offset = queryInt(request, QStringLiteral("cursor"), 0, 0, 1000000);
                   Json all = Json::array();
                   for (const Json& comment : knowledgeRouteList(context, "knowledge:comments")) {
                       if (knowledgeRouteText(comment, "content_id") == id)
                           all.push_back(comment);
                   }
                   Json page = Json::array();
                   for (int i = offset; i < static_cast<int>(all.size()) && static_cast<int>(page.size()) < limit; ++i)
                       page.push_back(all[static_cast<size_t>(i)]);
                   const int next = offset + static_cast<int>(page.size());
                   return HttpResponse::json(200, Json{{"comments", page},
                                                       {"next_cursor", next < static_cast<int>(all.size())
                                                                           ? Json(std::to_string(next))
                                                                           : Json()},
                                                       {"total", all.size()}});
               }));
    router.add("POST", QStringLiteral("/api/v1/dashboard/knowledge/comments"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& auth) {
                   HttpResponse refusal;
                   const std::optional<RequestBody> body = requestObject(request, &refusal);
                   if (!body)
                       return refusal;
                   const std::string text = knowledgeRouteText(*body, "body");
                   if (text.empty())
                       return HttpResponse::fieldIssue(422, QStringLiteral("body"), QStringLiteral("Field required"),
                                                       QStringLiteral("missing"));
                   const std::string at = QDateTime::fromMSecsSinceEpoch(nowMicros() / 1000, Qt::UTC)
                                              .toString(Qt::ISODateWithMs)
                                              .toStdString();
                   Json comment{{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()},
                                {"user_id", auth.userId.toStdString()},
                                {"content_id", knowledgeRouteText(*body, "content_id")},
                                {"content_type", knowledgeRouteText(*body, "content_type")},
                                {"parent_comment_id", body->contains("parent_comment_id") ? Json((*body)["parent_comment_id"]) : Json()},
                                {"body", text},
                                {"like_count", 0},
                                {"created_at", at},
                                {"updated_at", at},
                                {"author_display_name", auth.email.toStdString()}};
                   Json comments = knowledgeRouteList(context, "knowledge:comments");
                   comments.push_back(comment);
                   context.store.setMetaJson(QStringLiteral("knowledge:comments"), comments);
                   return HttpResponse::json(201, Json{{"comment", comment}});
               }));
    router.add("DELETE", QStringLiteral("/api/v1/dashboard/knowledge/comments/{id}"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& auth) {
                   const std::string id = request.params.value(QStringLiteral("id")).toStdString();
                   Json kept = Json::array();
                   bool removed = false;
                   for (const Json& comment : knowledgeRouteList(context, "knowledge:comments")) {
                       if (knowledgeRouteText(comment, "id") == id && knowledgeRouteText(comment, "user_id") == auth.userId.toStdString()) {
                           removed = true;
                           continue;
                       }
                       kept.push_back(comment);
                   }
                   if (!removed)
                       return HttpResponse::detailForm(404, QStringLiteral("not_found"), QStringLiteral("Not found"));
                   context.store.setMetaJson(QStringLiteral("knowledge:comments"), kept);
                   return HttpResponse::noContent();
               }));
    router.add("POST", QStringLiteral("/api/v1/dashboard/knowledge/shares"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext& auth) {
                   HttpResponse refusal;
                   const std::optional<RequestBody> body = requestObject(request, &refusal);
                   if (!body)
                       return refusal;
                   Json shares = knowledgeRouteList(context, "knowledge:shares");
                   shares.push_back(Json{{"user_id", auth.userId.toStdString()},
                                         {"content_id", knowledgeRouteText(*body, "content_id")},
                                         {"content_type", knowledgeRouteText(*body, "content_type")}});
                   context.store.setMetaJson(QStringLiteral("knowledge:shares"), shares);
                   return HttpResponse::json(200, Json{{"ok", true}});
               }));

    // The public sources.
    router.add("GET", QStringLiteral("/fixtures/knowledge/trivia/api.php"), [&context](const HttpRequest&) {
        return knowledgeRouteFixture(context, "trivia", R"({"response_code": 0, "results": [
{"category": "Science &amp; Nature", "type": "multiple", "difficulty": "easy",
 "question": "What is the chemical symbol for gold?", "correct_answer": "Au",
 "incorrect_answers": ["Ag", "Gd", "Go"]},
{"category": "History", "type": "multiple", "difficulty": "hard",
 "question": "Which ship&#039;s maiden voyage ended in 1912?", "correct_answer": "Titanic",
 "incorrect_answers": ["Lusitania", "Britannic", "Olympic"]}]})");
    });
    router.add("GET", QStringLiteral("/fixtures/knowledge/quotes/api/quotes"), [&context](const HttpRequest&) {
        return knowledgeRouteFixture(context, "quotes", R"([
{"q": "Simplicity is prerequisite for reliability.", "a": "Edsger W. Dijkstra"},
{"q": "Well begun is half done.", "a": "Aristotle"},
{"q": "Quality is not an act, it is a habit.", "a": "Aristotle"},
{"q": "The only way to go fast is to go well.", "a": "Robert C. Martin"}])");
    });
    router.add("GET", QStringLiteral("/fixtures/knowledge/dev/api/articles"), [&context](const HttpRequest&) {
        return knowledgeRouteFixture(context, "dev", R"([
{"id": 101, "title": "Writing small tools that last", "description": "Notes on keeping tools simple.",
 "url": "https://dev.example/small-tools", "cover_image": null, "social_image": null,
 "reading_time_minutes": 6, "published_at": "2026-12-28T09:00:00Z", "tag_list": ["tools", "craft"],
 "user": {"name": "Rosa Diaz"}},
{"id": 102, "title": "A calm review habit", "url": "https://dev.example/review", "reading_time_minutes": 4,
 "published_at": "2026-12-27T09:00:00Z", "tag_list": ["review"], "user": {"name": "Ken Ito"}}])");
    });
    router.add("GET", QStringLiteral("/fixtures/knowledge/news/api/v1/search"), [&context](const HttpRequest&) {
        return knowledgeRouteFixture(context, "news", R"({"hits": [
{"objectID": "9001", "title": "Notebooks for engineers", "url": "https://news.example/notebooks",
 "author": "pg", "created_at": "2026-12-29T08:00:00Z"},
{"objectID": "9002", "title": "Ask: how do you focus?", "author": "anon", "created_at": "2026-12-29T07:00:00Z"}]})");
    });
    router.add("GET", QStringLiteral("/fixtures/knowledge/papers/api/query"), [&context](const HttpRequest& request) {
        const int start = queryInt(request, QStringLiteral("start"), 0, 0, 100000);
        const int max = queryInt(request, QStringLiteral("max_results"), 15, 0, 100);
        return knowledgeRouteFixture(context, "papers", knowledgeRoutePapers(start, max), "application/atom+xml");
    });
    router.add("GET", QStringLiteral("/fixtures/knowledge/openlibrary/search.json"), [&context](const HttpRequest&) {
        return knowledgeRouteFixture(context, "openlibrary", R"({"docs": [
{"key": "/works/OL1W", "title": "Deep Habits", "author_name": ["Ana Sol"],
 "first_publish_year": 1998, "ia": ["deephabits00sol"], "number_of_pages_median": 240,
 "subject": ["Habits", "Self-help", "Psychology"]},
{"key": "/works/OL2W", "title": "Not scanned", "author_name": ["Nobody"]}]})");
    });
    router.add("GET", QStringLiteral("/fixtures/knowledge/googlebooks/books/v1/volumes"), [&context](const HttpRequest&) {
        return knowledgeRouteFixture(context, "googlebooks", R"({"items": [
{"id": "gb1", "volumeInfo": {"title": "The Focused Week", "authors": ["Lee Park"],
 "imageLinks": {}, "previewLink": "https://books.example/gb1",
 "description": "A week at a time.", "publishedDate": "2019-04-02", "categories": ["Business"]}}]})");
    });
    router.add("GET", QStringLiteral("/fixtures/knowledge/podcasts/search"), [&context](const HttpRequest&) {
        // The directory sends its JSON as text.
        return knowledgeRouteFixture(context, "podcasts", R"({"resultCount": 1, "results": [
{"trackId": 555, "trackName": "Shipping calmly", "artistName": "Build Talk", "collectionName": "Build Talk",
 "artworkUrl600": "https://pods.example/555.jpg", "episodeUrl": "https://pods.example/555.mp3",
 "description": "<p>On&nbsp;release days.</p>", "trackTimeMillis": 1830000,
 "releaseDate": "2026-12-20T10:00:00Z"}]})", "text/javascript");
    });
    router.add("GET", QStringLiteral("/api/v1/dashboard/stream-url"),
               withBearer(context, [&context](const HttpRequest& request, const AuthContext&) {
                   const std::string id = request.queryValue(QStringLiteral("video_id")).toStdString();
                   const Json streams = context.store.metaJson(QStringLiteral("knowledge:streams"), Json::object());
                   Json url = nullptr;
                   if (streams.is_object() && streams.contains(id) && streams[id].is_string())
                       url = streams[id];
                   return HttpResponse::json(200, Json{{"url", url}});
               }));
    router.add("GET", QStringLiteral("/fixtures/knowledge/videosite/api/streams"), [&context](const HttpRequest& request) {
        const QByteArray id = QUrl::toPercentEncoding(request.queryValue(QStringLiteral("video_id")));
        const QByteArray base = "https://media.example/" + id;
        return knowledgeRouteFixture(context, "videosite_streams",
                                     R"({"streams": [{"height": 360, "url": ")" + base + R"(-360.mp4"},
{"height": 1080, "url": ")" + base + R"(-1080.mp4"}, {"height": 720, "url": ")" + base + R"(-720.mp4"}]})");
    });
    router.add("GET", QStringLiteral("/fixtures/knowledge/pages/{slug}"), [](const HttpRequest& request) {
        const QByteArray slug = request.params.value(QStringLiteral("slug")).toHtmlEscaped().toUtf8();
        return HttpResponse::bytes(200, "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + slug +
                                            "</title></head><body><h1>" + slug +
                                            "</h1><p>An article page of the stand-in.</p></body></html>",
                                   "text/html; charset=utf-8");
    });
    router.add("GET", QStringLiteral("/fixtures/knowledge/videosite/api/search"), [&context](const HttpRequest&) {
        return knowledgeRouteFixture(context, "videosite", R"({"videos": [
{"id": "vid001", "title": "Terminal tips", "channel": "Shell Craft", "length_seconds": 3725,
 "uploaded_at": "2026-12-10T12:00:00Z", "description": "Tips.", "thumbnail": "https://img.example/vid001.jpg"},
{"id": "vid002", "title": "One minute of git", "channel": "Shell Craft", "length_seconds": 65,
 "description": "Quick.", "thumbnail": "https://img.example/vid002.jpg"}]})");
    });
}

} // namespace tolvik::devbackend

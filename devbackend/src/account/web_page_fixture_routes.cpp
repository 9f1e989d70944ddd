// A small outside web page for link previews (outside "/api/v1", no sign-in):
//
//   GET /fixtures/web/article  -> an HTML page with Open Graph tags naming
//                                 the picture and the icon below
//   GET /fixtures/web/cover.png, /fixtures/web/icon.png -> PNG pictures
//   GET /fixtures/web/bare     -> an HTML page without any tags
//   GET /fixtures/x/tweet-result?id=&token= -> a post as the X service's
//                                 public post endpoint answers it: id 1001 a
//                                 photo post, 1002 a video post; 404 otherwise
//                                 and without a token
//   GET /fixtures/x/oembed?url=     -> the X service's oEmbed answer for a
//                                 post link ending in 2001; 404 otherwise
//   GET /fixtures/instagram/p/{code}/embed/captioned/ -> Instagram's embed
//                                 page of a post: "Harb0ur" a captioned
//                                 photo; 404 otherwise
#include "api_context.h"
#include "seeds/demo_media_seed.h"

namespace tolvik::devbackend {

void registerWebPageFixtureRoutes(Router& router, ApiContext&)
{
    router.add("GET", QStringLiteral("/fixtures/web/article"), [](const HttpRequest& request) {
        // The icon is named in full: a root-relative icon takes the page's host but not its port.
        const QByteArray icon = "http://" + request.header("Host") + "/fixtures/web/icon.png";
        QByteArray page = R"(<!doctype html>
<html><head>
<title>Fallback title</title>
<meta property="og:title" content="Harbour lights: a field guide">
<meta property="og:description" content="Where to stand, when to go and what to bring for the best view of the harbour at dusk.">
<meta property="og:image" content="/fixtures/web/cover.png">
<meta property="og:site_name" content="Field Notes">
<link rel="icon" href="@ICON@">
</head><body><p>Article</p></body></html>)";
        page.replace("@ICON@", icon.toPercentEncoding(":/"));
        return HttpResponse::bytes(200, page, "text/html; charset=utf-8");
    });
    router.add("GET", QStringLiteral("/fixtures/web/bare"), [](const HttpRequest&) {
        return HttpResponse::bytes(200, "<html><body>nothing here</body></html>", "text/html");
    });
    router.add("GET", QStringLiteral("/fixtures/web/cover.png"), [](const HttpRequest&) {
        static const QByteArray png = demoGradientPng(600, 320, 0xF4A261, 0x264653);
        return HttpResponse::bytes(200, png, "image/png");
    });
    router.add("GET", QStringLiteral("/fixtures/x/tweet-result"), [](const HttpRequest& request) {
        const QString id = request.queryValue(QStringLiteral("id"));
        if (request.queryValue(QStringLiteral("token")).isEmpty() || (id != QLatin1String("1001") && id != QLatin1String("1002")))
            return HttpResponse::bytes(404, "{}", "application/json");
        const bool video = id == QLatin1String("1002");
        Json post = {
            {"__typename", "Tweet"},
            {"id_str", id.toStdString()},
            {"text", video ? "Harbour at dusk, in motion https://t.co/AbC123" : "Harbour lights tonight https://t.co/XyZ789"},
            {"user", {{"name", "Field Notes"}, {"screen_name", "fieldnotes"}}},
            {"mediaDetails",
             Json::array({{{"type", video ? "video" : "photo"},
                           {"media_url_https", "https://pbs.example/media/" + id.toStdString() + ".jpg"}}})},
        };
        return HttpResponse::json(200, post);
    });
    router.add("GET", QStringLiteral("/fixtures/x/oembed"), [](const HttpRequest& request) {
        const QString url = request.queryValue(QStringLiteral("url"));
        if (!url.endsWith(QLatin1String("/status/2001")))
            return HttpResponse::bytes(404, "{}", "application/json");
        const Json answer = {
            {"author_name", "Field Notes"},
            {"author_url", "https://twitter.com/fieldnotes"},
            {"html", "<blockquote class=\"twitter-tweet\"><p lang=\"en\">Tide tables<br>for the week</p>&mdash; Field "
                     "Notes (@fieldnotes)</blockquote>"},
        };
        return HttpResponse::json(200, answer);
    });
    router.add("GET", QStringLiteral("/fixtures/instagram/p/Harb0ur/embed/captioned/"), [](const HttpRequest&) {
        static const QByteArray page = R"(<!doctype html><html><body><div class="Embed">
<a class="Header"><span class="UsernameText">fieldnotes</span></a>
<img class="EmbeddedMediaImage" src="https://scontent.example/harbour.jpg">
<div class="Caption"><a class="CaptionUsername">fieldnotes</a> Harbour lights, long exposure</div>
</div><script>window.__additionalData = {}</script></body></html>)";
        return HttpResponse::bytes(200, page, "text/html; charset=utf-8");
    });
    router.add("GET", QStringLiteral("/fixtures/web/icon.png"), [](const HttpRequest&) {
        static const QByteArray png = demoGradientPng(32, 32, 0x2A9D8F, 0xE9C46A);
        return HttpResponse::bytes(200, png, "image/png");
    });
}

} // namespace tolvik::devbackend

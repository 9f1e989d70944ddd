// A small outside web page for link previews (outside "/api/v1", no sign-in):
//
//   GET /fixtures/web/article  -> an HTML page with Open Graph tags naming
//                                 the picture and the icon below
//   GET /fixtures/web/cover.png, /fixtures/web/icon.png -> PNG pictures
//   GET /fixtures/web/bare     -> an HTML page without any tags
#include "api_context.h"
#include "demo_media_seed.h"

namespace tolvik::devbackend {

void registerWebPageFixtureRoutes(Router& router, ApiContext&)
{
    router.add("GET", QStringLiteral("/fixtures/web/article"), [](const HttpRequest&) {
        static const QByteArray page = R"(<!doctype html>
<html><head>
<title>Fallback title</title>
<meta property="og:title" content="Harbour lights: a field guide">
<meta property="og:description" content="Where to stand, when to go and what to bring for the best view of the harbour at dusk.">
<meta property="og:image" content="/fixtures/web/cover.png">
<meta property="og:site_name" content="Field Notes">
<link rel="icon" href="/fixtures/web/icon.png">
</head><body><p>Article</p></body></html>)";
        return HttpResponse::bytes(200, page, "text/html; charset=utf-8");
    });
    router.add("GET", QStringLiteral("/fixtures/web/bare"), [](const HttpRequest&) {
        return HttpResponse::bytes(200, "<html><body>nothing here</body></html>", "text/html");
    });
    router.add("GET", QStringLiteral("/fixtures/web/cover.png"), [](const HttpRequest&) {
        static const QByteArray png = demoGradientPng(600, 320, 0xF4A261, 0x264653);
        return HttpResponse::bytes(200, png, "image/png");
    });
    router.add("GET", QStringLiteral("/fixtures/web/icon.png"), [](const HttpRequest&) {
        static const QByteArray png = demoGradientPng(32, 32, 0x2A9D8F, 0xE9C46A);
        return HttpResponse::bytes(200, png, "image/png");
    });
}

} // namespace tolvik::devbackend

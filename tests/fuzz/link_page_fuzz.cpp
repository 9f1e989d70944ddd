// Linked web pages as anyone can serve them, and the X and Instagram answers.
#include "support/fuzz_support.h"

#include "services/link_preview/link_page.h"
#include "services/link_preview/link_preview.h"
#include "services/link_preview/x_post_preview.h"

#include <QUrl>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    tolvik::fuzz::setUp(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray page = tolvik::fuzz::bytes(data, size);
    static const QUrl url(QStringLiteral("https://www.site.example/a/b"));
    const tolvik::LinkPreview preview = tolvik::readLinkPreviewPage(page, url.toString());
    if (preview.title.isEmpty() || preview.siteName.isEmpty())
        tolvik::fuzz::fail("a page's preview has a title and a site name", preview.title);
    for (const QString& address : {preview.imageUrl, preview.faviconUrl}) {
        const QString scheme = QUrl(address).scheme();
        if (!address.isEmpty() && scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            tolvik::fuzz::fail("only web addresses come out of a page", address);
    }
    if (const std::optional<tolvik::LinkPreview> post = tolvik::parseInstagramEmbed(page)) {
        if (post->description.size() > 300)
            tolvik::fuzz::fail("an Instagram caption is cut to 300", post->description);
    }
    (void)tolvik::tweetTextFromOEmbedHtml(QString::fromUtf8(page));
    const tolvik::Json answer = tolvik::Json::parse(page.constData(), page.constData() + page.size(), nullptr, false);
    (void)tolvik::xPostFromSyndication(answer, url.toString());
    (void)tolvik::xPostFromOEmbed(answer, url.toString());
    return 0;
}

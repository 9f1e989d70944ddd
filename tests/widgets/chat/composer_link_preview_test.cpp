#include "widgets/chat/composer/composer_link_preview.h"

#include "support/pump_until.h"
#include "support/ui/scripted_link_previews.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

// Pictures name a loopback address: refused at once, so no test reaches the network.
LinkPreview composerPreviewPage(const char* title, const char* image = "", const char* favicon = "")
{
    LinkPreview page;
    page.title = QString::fromUtf8(title);
    page.description = QStringLiteral("Where to stand at dusk.");
    page.imageUrl = QString::fromLatin1(image);
    page.faviconUrl = QString::fromLatin1(favicon);
    return page;
}

TEST(ComposerLinkPreview, PreviewsTheFirstAddressOnlyOnceItHasLoaded)
{
    test::ScopedLinkPreviews scope;
    const QString first = QStringLiteral("https://a.b/c");
    scope.previews->held << first;
    ComposerLinkPreview preview(scope.services);
    preview.resize(400, 80);
    preview.setText(QStringLiteral("see https://a.b/c, then https://d.e/f"));
    EXPECT_EQ(preview.url(), first);
    // Nothing while the fetch runs, so no empty card flashes.
    EXPECT_TRUE(preview.isLoading());
    EXPECT_FALSE(preview.showsCard());
    EXPECT_TRUE(preview.isHidden());
    // More typing after the same address does not fetch again.
    preview.setText(QStringLiteral("see https://a.b/c, then https://d.e/f and more"));
    EXPECT_EQ(scope.previews->asked, QStringList{first});
    scope.previews->release(first, composerPreviewPage("Harbour lights", "", "http://127.0.0.1:9/favicon.ico"));
    EXPECT_TRUE(preview.showsCard());
    EXPECT_FALSE(preview.isHidden());
    EXPECT_EQ(preview.pictureWidth(), 40);

    preview.setText(QStringLiteral("no address now"));
    EXPECT_TRUE(preview.url().isEmpty());
    EXPECT_FALSE(preview.showsCard());
}

TEST(ComposerLinkPreview, ClosingHidesTheAddressUntilTheMessageIsSent)
{
    test::ScopedLinkPreviews scope;
    const QString a = QStringLiteral("https://a.b/c");
    const QString d = QStringLiteral("https://d.e/f");
    scope.previews->answers.insert(a, composerPreviewPage("Harbour lights", "http://127.0.0.1:9/cover.png"));
    scope.previews->answers.insert(d, composerPreviewPage("Other page"));
    ComposerLinkPreview preview(scope.services);
    preview.resize(400, 80);
    preview.setText(a);
    ASSERT_TRUE(test::pumpUntil([&preview] { return preview.showsCard(); }));
    EXPECT_EQ(preview.pictureWidth(), 56);
    preview.dismiss();
    EXPECT_FALSE(preview.showsCard());
    EXPECT_EQ(preview.dismissedUrl(), a);
    preview.setText(a + QStringLiteral(" more words"));
    EXPECT_FALSE(preview.showsCard());
    EXPECT_TRUE(preview.url().isEmpty());
    // Another first address shows its own card.
    preview.setText(d + QStringLiteral(" and ") + a);
    ASSERT_TRUE(test::pumpUntil([&preview] { return preview.showsCard(); }));
    EXPECT_EQ(preview.url(), d);
    // After sending, the closed address previews again.
    preview.clearDismissed();
    preview.setText(a);
    ASSERT_TRUE(test::pumpUntil([&preview] { return preview.showsCard(); }));
    EXPECT_EQ(preview.url(), a);
}

TEST(ComposerLinkPreview, PagesWithoutTitleAndPictureShowNothing)
{
    test::ScopedLinkPreviews scope;
    struct Case
    {
        const char* url;
        std::optional<LinkPreview> page;
        bool card;
        int picture;
    };
    const Case cases[] = {
        {"https://a.b/1", std::nullopt, false, 0},
        {"https://a.b/2", composerPreviewPage("", "", "http://127.0.0.1:9/favicon.ico"), false, 0},
        {"https://a.b/3", composerPreviewPage("", "http://127.0.0.1:9/cover.png"), true, 56},
        {"https://a.b/4", composerPreviewPage("Title only"), true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const QString url = QString::fromLatin1(c.url);
        scope.previews->answers.insert(url, c.page);
        ComposerLinkPreview preview(scope.services);
        preview.setText(url);
        ASSERT_TRUE(test::pumpUntil([&preview] { return !preview.isLoading(); }));
        EXPECT_EQ(preview.showsCard(), c.card);
        EXPECT_EQ(preview.pictureWidth(), c.picture);
    }
}

} // namespace
} // namespace tolvik

#include "widgets/chat/transcript/link_preview_card.h"

#include "services/chat/chat_media_backend_fixture.h"
#include "services/chat/account_chat_pictures.h"
#include "services/media/media_manager.h"
#include "support/ui/recording_content_host.h"
#include "support/fixtures/scratch_chat_database.h"
#include "services/media/stable_key_cache_manager.h"
#include "support/pump_until.h"
#include "support/ui/scripted_link_previews.h"
#include "widgets/chat_media/chat_image_load.h"
#include "widgets/chat/transcript/message_content_view.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <memory>

namespace tolvik {
namespace {

// A media manager and picture files of these tests' own; never freed, as work of a card may still
// be chained at exit.
struct LinkCardTestFiles
{
    QTemporaryDir root;
    std::unique_ptr<StableKeyCacheManager> images = ChatImageCacheManager::make(root.path(), nullptr);
    std::unique_ptr<StableKeyCacheManager> audio = ChatAudioCacheManager::make(root.path(), nullptr);
    std::unique_ptr<StableKeyCacheManager> files = ChatFileCacheManager::make(root.path(), nullptr);
};

LinkCardTestFiles& linkCardTestFiles()
{
    static auto* files = new LinkCardTestFiles;
    return *files;
}

ChatMediaServices linkCardTestPictures()
{
    LinkCardTestFiles& files = linkCardTestFiles();
    static auto* database = new test::ScratchChatDatabase;
    static auto* manager =
        new MediaManager(MediaManagerOptions{database->get(), files.images.get(), files.audio.get(), files.files.get()});
    ChatMediaServices media;
    media.media = manager;
    media.imageFiles = files.images.get();
    media.pictures = accountChatPictures(media.media, nullptr, media.imageFiles);
    return media;
}

MessageContentInput linkCardTestInput(const QString& content, const ChatMediaServices& media)
{
    ChatMessage message;
    message.id = QStringLiteral("m1");
    message.roomId = QStringLiteral("r1");
    message.messageType = MessageType::text;
    message.content = content;
    MessageContentInput input(message, AppTokens::forCurrentPack(Brightness::Light));
    input.media = media;
    return input;
}

LinkPreview linkCardTestPage()
{
    LinkPreview page;
    page.title = QStringLiteral("Harbour lights");
    page.description = QStringLiteral("Where to stand at dusk.");
    page.siteName = QStringLiteral("Field Notes");
    return page;
}

TEST(LinkPreviewCard, CompactCardFollowsTheOfferedWidth)
{
    struct Case
    {
        std::optional<int> offered;
        int viewport;
        int width;
        qreal media;
    };
    const Case cases[] = {
        {300, 1280, 300, 156.0},
        {std::nullopt, 1280, 380, 197.6},
        {0, 1280, 380, 197.6},
        {200, 1280, 200, 140.0}, // lower clamp
        {900, 1280, 380, 197.6},
        {500, 600, 420, 218.4}, // 70 % of a narrow window
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered.value_or(-1));
        const CompactLinkCardSize size = compactLinkCardSize(c.offered, c.viewport);
        EXPECT_EQ(size.width, c.width);
        EXPECT_NEAR(size.mediaHeight, c.media, 1e-9);
    }
    EXPECT_EQ(fullLinkCardWidth(900, 1280), 400);
    EXPECT_EQ(fullLinkCardWidth(900, 500), 375); // 75 % of a narrow window
}

TEST(LinkPreviewCard, TextMessagesChooseTheirCardByWhereTheLinkStands)
{
    test::ScopedLinkPreviews scope;
    struct Case
    {
        QString content;
        std::optional<LinkPreviewCard::Form> form;
        QString url;
    };
    const Case cases[] = {
        {QStringLiteral("🔗 https://a.b/c"), LinkPreviewCard::Form::full, QStringLiteral("https://a.b/c")},
        {QStringLiteral("  https://a.b/c  "), LinkPreviewCard::Form::full, QStringLiteral("https://a.b/c")},
        {QStringLiteral("see https://a.b/c."), LinkPreviewCard::Form::compact, QStringLiteral("https://a.b/c")},
        {QStringLiteral("https://a.b/c then"), LinkPreviewCard::Form::compact, QStringLiteral("https://a.b/c")},
        {QStringLiteral("read [the brief](https://a.b/c)"), std::nullopt, {}},
        {QStringLiteral("task:abc"), std::nullopt, {}},
        {QStringLiteral("plain words"), std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        std::unique_ptr<MessageContentView> part = buildMessageContent(linkCardTestInput(c.content, scope.services));
        const auto* card = dynamic_cast<const LinkPreviewCard*>(part.get());
        ASSERT_EQ(card != nullptr, c.form.has_value());
        if (!card)
            continue;
        EXPECT_EQ(card->form(), *c.form);
        EXPECT_EQ(card->url(), c.url);
    }
    // Only the web links were ever asked for.
    EXPECT_EQ(scope.previews->asked, QStringList(4, QStringLiteral("https://a.b/c")));
}

TEST(LinkPreviewCard, InAppLinksNeverAskForAWebPreview)
{
    test::ScopedLinkPreviews scope;
    // A link of the app's own web app to a task is no pure-link message, and
    // among words its compact card stays empty.
    for (const QString& content : {QStringLiteral("https://app.tolvik.app/tasks/t1"),
                                   QStringLiteral("see https://app.tolvik.app/tasks/t1 now")}) {
        SCOPED_TRACE(content.toStdString());
        std::unique_ptr<MessageContentView> part = buildMessageContent(linkCardTestInput(content, scope.services));
        part->layout(600);
        if (const auto* card = dynamic_cast<const LinkPreviewCard*>(part.get())) {
            EXPECT_TRUE(card->cardHidden());
            EXPECT_TRUE(card->cardRect().isEmpty());
        }
    }
    EXPECT_TRUE(scope.previews->asked.isEmpty());
}

TEST(LinkPreviewCard, CompactCardShowsAMediaBlockWhileLoadingAndGoesWithoutAnythingToShow)
{
    test::ScopedLinkPreviews scope;
    const QString url = QStringLiteral("https://a.b/c");
    scope.previews->held << url;
    std::unique_ptr<MessageContentView> part = buildMessageContent(linkCardTestInput(QStringLiteral("see ") + url, scope.services));
    auto* card = dynamic_cast<LinkPreviewCard*>(part.get());
    ASSERT_NE(card, nullptr);
    test::RecordingContentHost host;
    card->setHost(&host);
    const int& resized = host.resized;
    const QSize textOnly = buildMessageContent(linkCardTestInput(QStringLiteral("see words"), scope.services))->layout(300);

    card->layout(300);
    EXPECT_TRUE(card->isLoading());
    EXPECT_EQ(card->cardRect().width(), 300);
    EXPECT_DOUBLE_EQ(card->mediaHeight(), 156.0);
    EXPECT_GE(card->cardRect().height(), 156);

    // A page with neither image, title nor description: the text stands alone.
    LinkPreview empty;
    empty.siteName = QStringLiteral("a.b");
    scope.previews->release(url, empty);
    EXPECT_EQ(resized, 1);
    EXPECT_FALSE(card->isLoading());
    card->layout(300);
    EXPECT_TRUE(card->cardHidden());
    EXPECT_EQ(card->size().height(), textOnly.height());
}

TEST(LinkPreviewCard, FullCardTitleFallsBackToTheHostAndTheUrlRowHasNoEmoji)
{
    test::ScopedLinkPreviews scope;
    const QString url = QStringLiteral("https://www.a.b/c");
    scope.previews->answers.insert(url, std::nullopt);
    std::unique_ptr<MessageContentView> part = buildMessageContent(linkCardTestInput(QStringLiteral("🔗 ") + url, scope.services));
    auto* card = dynamic_cast<LinkPreviewCard*>(part.get());
    ASSERT_NE(card, nullptr);
    card->layout(800);
    EXPECT_FALSE(card->isLoading());
    EXPECT_EQ(card->size().width(), 400);
    EXPECT_EQ(card->titleText(), QStringLiteral("a.b")); // "www." dropped from the host
    EXPECT_EQ(card->accessibleText(), QStringLiteral("a.b\nhttps://www.a.b/c"));

    // With a page: its title, and the card grows by the description lines.
    const int bare = card->size().height();
    const QString other = QStringLiteral("https://a.b/page");
    scope.previews->answers.insert(other, linkCardTestPage());
    std::unique_ptr<MessageContentView> rich = buildMessageContent(linkCardTestInput(other, scope.services));
    rich->layout(800);
    EXPECT_EQ(static_cast<LinkPreviewCard*>(rich.get())->titleText(), QStringLiteral("Harbour lights"));
    EXPECT_GT(rich->size().height(), bare);
    QImage canvas(rich->size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    rich->paint(painter, {0, 0});
}

TEST(LinkPreviewCard, TapsRouteInsideFirstAndTheCompactCardTriesTwice)
{
    test::ScopedLinkPreviews scope;
    const QString url = QStringLiteral("https://a.b/c");
    LinkPreview page = linkCardTestPage();
    scope.previews->answers.insert(url, page);
    struct Case
    {
        QString content;
        bool routed;
        bool opens;
        QStringList expected;
    };
    const Case cases[] = {
        {QStringLiteral("see ") + url, false, false, {url, url}}, // failed once: once more
        {QStringLiteral("see ") + url, false, true, {url}},
        {url, false, false, {url}}, // the full card tries once
        {url, true, true, {}},      // handled inside the app
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        QStringList opened;
        MessageContentInput input = linkCardTestInput(c.content, scope.services);
        input.actions.routeInApp = [&](const QString&) { return c.routed; };
        input.actions.openExternal = [&](const QString& address) {
            opened << address;
            return c.opens;
        };
        std::unique_ptr<MessageContentView> part = buildMessageContent(input);
        auto* card = dynamic_cast<LinkPreviewCard*>(part.get());
        ASSERT_NE(card, nullptr);
        card->layout(300);
        const QPoint inside = card->cardRect().center();
        EXPECT_EQ(card->mouseMove(inside).cursor, Qt::PointingHandCursor);
        card->mousePress(inside, Qt::LeftButton);
        card->mouseRelease(inside, Qt::LeftButton);
        EXPECT_EQ(opened, c.expected);
    }
}

TEST(LinkPreviewCard, APagesPicturesNeverComeFromThisMachineOrItsNetwork)
{
    // A linked page names the pictures: files and inside hosts fail without being read.
    for (const QString& url : {QStringLiteral("file:///etc/hostname"), QStringLiteral("/etc/hostname"),
                               QStringLiteral("http://127.0.0.1:9/x.png"), QStringLiteral("http://10.0.0.1/x.png")}) {
        SCOPED_TRACE(url.toStdString());
        ChatImageSource source;
        source.url = url;
        source.outsidePicture = true;
        ChatImageLoad load(source, linkCardTestPictures());
        ASSERT_TRUE(test::pumpUntil([&] { return load.state() != ChatImageLoad::State::loading; }));
        EXPECT_EQ(load.state(), ChatImageLoad::State::failed);
    }
}

TEST(LinkPreviewCard, PureXPostLinkDrawsThePostCard)
{
    test::ScopedLinkPreviews scope;
    const QString url = QStringLiteral("https://x.com/fieldnotes/status/1002");
    LinkPreview post;
    post.isXPost = true;
    post.title = QStringLiteral("Field Notes (@fieldnotes)");
    post.authorName = QStringLiteral("Field Notes");
    post.postText = QStringLiteral("Harbour at dusk, in motion");
    post.description = post.postText;
    post.siteName = QStringLiteral("x.com");
    // A loopback picture is refused at once: no network in tests.
    post.mediaImageUrl = QStringLiteral("http://127.0.0.1:9/poster.jpg");
    post.mediaIsVideo = true;
    scope.previews->held << url;
    std::unique_ptr<MessageContentView> part = buildMessageContent(linkCardTestInput(url, scope.services));
    auto* card = dynamic_cast<LinkPreviewCard*>(part.get());
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->showsXPost());
    scope.previews->release(url, post);
    ASSERT_TRUE(card->showsXPost());
    EXPECT_EQ(card->xPostHeader(), post.title);
    EXPECT_TRUE(card->accessibleText().contains(post.postText));
    // A poster that cannot be had (here refused at once) leaves no media block: as tall as a post without one.
    LinkPreview noMedia = post;
    noMedia.mediaImageUrl.clear();
    scope.previews->answers.insert(QStringLiteral("https://x.com/fieldnotes/status/1003"), noMedia);
    std::unique_ptr<MessageContentView> without =
        buildMessageContent(linkCardTestInput(QStringLiteral("https://x.com/fieldnotes/status/1003"), scope.services));
    ASSERT_TRUE(test::pumpUntil([&without] { return !static_cast<LinkPreviewCard*>(without.get())->isLoading(); }));
    ASSERT_TRUE(test::pumpUntil([card, &without] { return card->layout(400).height() == without->layout(400).height(); }));

    // Without title and author the header falls back to the host.
    LinkPreview bare = post;
    bare.title.clear();
    bare.authorName.clear();
    bare.mediaImageUrl.clear();
    scope.previews->answers.insert(QStringLiteral("https://www.x.com/a/status/1"), bare);
    std::unique_ptr<MessageContentView> other =
        buildMessageContent(linkCardTestInput(QStringLiteral("https://www.x.com/a/status/1"), scope.services));
    auto* plain = dynamic_cast<LinkPreviewCard*>(other.get());
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(test::pumpUntil([plain] { return !plain->isLoading(); }));
    ASSERT_TRUE(plain->showsXPost());
    EXPECT_EQ(plain->xPostHeader(), QStringLiteral("x.com"));
}

// A page's picture shows in the room's card, its rebuilt self and a thread's
// copy of the row: one fetch for them all, joined while it runs and read from
// the chat image cache after.
class LinkPreviewPictureTest : public test::ChatMediaBackendTest
{
};

TEST_F(LinkPreviewPictureTest, APicturesAddressIsFetchedOnceForEveryView)
{
    const QString address = backend.baseUrl().toString() + QStringLiteral("/fixtures/web/cover.png");
    linkCardTestFiles().images->removeFile(StableKeyCacheManager::keyFor(address));
    backend->clearRequestLog();
    ChatImageSource source;
    source.url = address;
    source.outsidePicture = true;
    const auto shows = [](const ChatImageLoad& load) { return load.state() != ChatImageLoad::State::loading; };
    ChatImageLoad first(source, linkCardTestPictures());
    ChatImageLoad second(source, linkCardTestPictures());
    ASSERT_TRUE(test::pumpUntil([&] { return shows(first) && shows(second); }));
    ChatImageLoad later(source, linkCardTestPictures());
    ASSERT_TRUE(test::pumpUntil([&] { return shows(later); }));
    for (const ChatImageLoad* load : {&first, &second, &later}) {
        EXPECT_EQ(load->state(), ChatImageLoad::State::loaded);
        EXPECT_FALSE(load->image().isNull());
    }
    EXPECT_EQ(backend->requestsTo(QStringLiteral("/fixtures/web/cover.png")).size(), 1);
}

} // namespace
} // namespace tolvik

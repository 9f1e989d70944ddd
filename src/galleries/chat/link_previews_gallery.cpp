#include "galleries/chat/link_previews_gallery.h"

#include "core/theme/theme_controller.h"
#include "services/link_preview/link_preview_service.h"
#include "utils/async/completer.h"
#include "widgets/chat/transcript/message_content_view.h"

#include <QHash>

namespace tolvik {

namespace {

// Fixture previews; "slow" addresses never answer.
class LinkPreviewsGalleryService final : public LinkPreviewService
{
public:
    QCoro::Task<std::optional<LinkPreview>> fetchPreview(QString url) override
    {
        if (url.contains(QLatin1String("slow"))) {
            std::optional<LinkPreview> answer = co_await _never.task();
            co_return answer;
        }
        co_return _answers.value(url);
    }

    QHash<QString, std::optional<LinkPreview>> _answers;
    Completer<std::optional<LinkPreview>> _never;
};

ChatMessage linkPreviewsGalleryMessage(const QString& content)
{
    ChatMessage message;
    message.id = QStringLiteral("gallery");
    message.roomId = QStringLiteral("room");
    message.messageType = MessageType::text;
    message.content = content;
    return message;
}

} // namespace

LinkPreviewsGallery::LinkPreviewsGallery(QWidget* parent) : LinkPreviewsGallery(false, parent) {}

LinkPreviewsGallery::LinkPreviewsGallery(bool xPosts, QWidget* parent) : ContentPartsColumn(parent)
{
    if (xPosts) {
        setObjectName(QStringLiteral("linkPreviewsGallery.xPost"));
        resize(760, 900);
        auto service = std::make_shared<LinkPreviewsGalleryService>();
        LinkPreview post;
        post.isXPost = true;
        post.title = QStringLiteral("Field Notes (@fieldnotes)");
        post.authorName = QStringLiteral("Field Notes");
        post.postText = QStringLiteral("Harbour lights tonight: the quiet pier is the place to stand.");
        post.description = post.postText;
        post.siteName = QStringLiteral("x.com");
        // No picture is fetched here: the media block shows as it does while loading.
        post.mediaImageUrl = QStringLiteral("https://media.invalid/poster.jpg");
        post.mediaIsVideo = true;
        service->_answers.insert(QStringLiteral("https://x.com/fieldnotes/status/1002"), post);
        LinkPreview words = post;
        words.mediaImageUrl.clear();
        words.mediaIsVideo = false;
        service->_answers.insert(QStringLiteral("https://x.com/fieldnotes/status/1003"), words);
        LinkPreview profile;
        profile.isXPost = true;
        profile.title = QStringLiteral("@fieldnotes");
        profile.siteName = QStringLiteral("x.com");
        service->_answers.insert(QStringLiteral("https://x.com/fieldnotes"), profile);
        _previews = service;
        const AppTokens& tokens = currentTokens();
        std::vector<std::unique_ptr<MessageContentView>> parts;
        const auto add = [&](const QString& content, bool own) {
            MessageContentInput input(linkPreviewsGalleryMessage(content), tokens);
            input.isOwn = own;
            input.media.linkPreviews = _previews.get();
            parts.push_back(buildMessageContent(input));
        };
        add(QStringLiteral("https://x.com/fieldnotes/status/1002"), false);
        add(QStringLiteral("https://x.com/fieldnotes/status/1003"), true);
        add(QStringLiteral("https://x.com/fieldnotes"), false);
        setParts(std::move(parts), 20);
        return;
    }
    setObjectName(QStringLiteral("linkPreviewsGallery"));
    resize(760, 1100);
    auto service = std::make_shared<LinkPreviewsGalleryService>();
    LinkPreview guide;
    guide.title = QStringLiteral("Harbour lights: a field guide to the best evening views over the water");
    guide.description = QStringLiteral("Where to stand, when to go and what to bring for the best view of the "
                                       "harbour at dusk, with a map of the quiet piers.");
    guide.siteName = QStringLiteral("Field Notes");
    service->_answers.insert(QStringLiteral("https://www.fieldnotes.example/harbour-lights"), guide);
    LinkPreview recipe;
    recipe.title = QStringLiteral("Rye bread in one afternoon");
    recipe.siteName = QStringLiteral("bakery.example");
    service->_answers.insert(QStringLiteral("https://bakery.example/rye"), recipe);
    _previews = service;

    const AppTokens& tokens = currentTokens();
    std::vector<std::unique_ptr<MessageContentView>> parts;
    const auto add = [&](const QString& content, bool own) {
        MessageContentInput input(linkPreviewsGalleryMessage(content), tokens);
        input.isOwn = own;
        input.media.linkPreviews = _previews.get();
        parts.push_back(buildMessageContent(input));
    };
    add(QStringLiteral("🔗 https://www.fieldnotes.example/harbour-lights"), false);
    add(QStringLiteral("https://www.fieldnotes.example/harbour-lights"), true);
    add(QStringLiteral("https://news.example/slow-story"), false);
    add(QStringLiteral("https://unknown.example/a/b"), false);
    add(QStringLiteral("Try this one tonight: https://bakery.example/rye."), false);
    add(QStringLiteral("Still loading https://bakery.example/slow and more words"), false);
    setParts(std::move(parts), 20);
}

LinkPreviewsGallery::~LinkPreviewsGallery() = default;

} // namespace tolvik

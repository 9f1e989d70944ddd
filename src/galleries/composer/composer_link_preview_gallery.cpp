#include "galleries/composer/composer_link_preview_gallery.h"

#include "core/theme/theme_controller.h"
#include "providers/chat/composer/message_input_state.h"
#include "services/link_preview/link_preview_service.h"
#include "screens/chat/composer/message_input.h"

#include <QHash>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

// Fixture previews: no page is fetched.
class ComposerLinkPreviewGalleryService final : public LinkPreviewService
{
public:
    QCoro::Task<std::optional<LinkPreview>> fetchPreview(QString url) override { co_return answers.value(url); }
    QHash<QString, std::optional<LinkPreview>> answers;
};

} // namespace

ComposerLinkPreviewGallery::ComposerLinkPreviewGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("composerLinkPreviewGallery"));
    resize(900, 420);
    auto service = std::make_shared<ComposerLinkPreviewGalleryService>();
    LinkPreview guide;
    guide.title = QStringLiteral("Harbour lights: a field guide to the best evening views");
    guide.description = QStringLiteral("Where to stand, when to go and what to bring for the best view of the harbour at dusk.");
    guide.imageUrl = QStringLiteral("https://media.invalid/cover.png");
    service->answers.insert(QStringLiteral("https://www.fieldnotes.example/harbour-lights"), guide);
    LinkPreview recipe;
    recipe.title = QStringLiteral("Rye bread in one afternoon");
    recipe.faviconUrl = QStringLiteral("https://media.invalid/favicon.ico");
    service->answers.insert(QStringLiteral("https://bakery.example/rye"), recipe);
    _previews = service;
    ChatMediaServices media;
    media.linkPreviews = _previews.get();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    for (const char* text : {"Have a look at https://www.fieldnotes.example/harbour-lights before Thursday",
                             "Tonight: https://bakery.example/rye"}) {
        auto state = std::make_unique<MessageInputState>(MessageInputState::Callbacks{}, MessageInputState::Deps{});
        state->start(std::nullopt, QStringLiteral("gallery-user"));
        state->userEdited(QString::fromUtf8(text));
        column->addWidget(new MessageInput(*state, media, this));
        _states.push_back(std::move(state));
    }
    column->addStretch(1);
}

ComposerLinkPreviewGallery::~ComposerLinkPreviewGallery()
{
    // The inputs go before the states they show.
    qDeleteAll(findChildren<MessageInput*>(Qt::FindDirectChildrenOnly));
}

void ComposerLinkPreviewGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik

#include "galleries/composer/composer_gallery.h"

#include "core/theme/theme_controller.h"
#include "providers/chat/composer/message_input_state.h"
#include "screens/chat/composer/message_input.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

PendingAttachment composerGalleryFile(const QString& id, MessageType type, const QString& name)
{
    PendingAttachment file;
    file.id = id;
    file.type = type;
    file.fileName = name;
    file.localFilePath = QStringLiteral("/tmp/") + name;
    return file;
}

} // namespace

ComposerGallery::ComposerGallery(QWidget* parent) : QWidget(parent)
{
    resize(900, 520);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    for (int shown = 0; shown < 4; ++shown) {
        // No room selected: the fixtures never reach the chat cache.
        auto state = std::make_unique<MessageInputState>(MessageInputState::Callbacks{}, MessageInputState::Deps{});
        state->start(std::nullopt, QStringLiteral("gallery-user"));
        if (shown == 1)
            state->userEdited(QStringLiteral("Shall we move the review to Thursday?"));
        if (shown == 2) {
            state->stageAttachment(composerGalleryFile(QStringLiteral("a1"), MessageType::image, QStringLiteral("whiteboard.jpg")));
            PendingAttachment minutes = composerGalleryFile(QStringLiteral("a2"), MessageType::file, QStringLiteral("minutes.pdf"));
            minutes.isUploading = true;
            minutes.isProcessing = true;
            state->stageAttachment(minutes);
            PendingAttachment clip = composerGalleryFile(QStringLiteral("a3"), MessageType::video, QStringLiteral("demo.mp4"));
            clip.isUploading = true;
            clip.progress = 0.374;
            state->stageAttachment(clip);
        }
        auto* input = new MessageInput(*state, ChatMediaServices{}, this);
        if (shown == 1)
            input->setNotice(QStringLiteral("Guests in this room can read what you send"));
        if (shown == 3)
            input->setReadOnlyReason(QStringLiteral("Only admins can post in this channel"));
        column->addWidget(input);
        _states.push_back(std::move(state));
    }
    column->addStretch(1);
}

ComposerGallery::~ComposerGallery()
{
    // The inputs go before the states they show.
    qDeleteAll(findChildren<MessageInput*>(Qt::FindDirectChildrenOnly));
}

void ComposerGallery::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik

#include "galleries/composer/composer_attachments_gallery.h"

#include "core/theme/theme_controller.h"
#include "providers/chat/composer/message_input_state.h"
#include "utils/async/spawn.h"
#include "widgets/chat/composer/camera_capture.h"
#include "widgets/chat/composer/composer_attachment_dialogs.h"
#include "screens/chat/composer/message_input.h"
#include "widgets/common/overlay_host.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

ComposerAttachmentsGallery::ComposerAttachmentsGallery(Shows shows, QWidget* parent) : QWidget(parent), _shows(shows)
{
    resize(900, 560);
    _state = std::make_unique<MessageInputState>(MessageInputState::Callbacks{}, MessageInputState::Deps{});
    // No room selected: the fixture never reaches the chat cache.
    _state->start(std::nullopt, QStringLiteral("gallery-user"));
    PendingAttachment uploading;
    uploading.id = QStringLiteral("att_1_0");
    uploading.type = MessageType::file;
    uploading.fileName = QStringLiteral("quarterly-review.pdf");
    uploading.localFilePath = QStringLiteral("/tmp/quarterly-review.pdf");
    uploading.isUploading = true;
    uploading.progress = 0.4;
    _state->stageAttachment(uploading);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch(1);
    auto* input = new MessageInput(*_state, ChatMediaServices{}, this);
    column->addWidget(input);
    _dialogs = new ComposerAttachmentDialogs(this);
    bindAttachmentDialogs(*_state, *_dialogs);
    // The gallery never opens the computer's camera.
    _dialogs->setCameraFactory(makeMissingStillCamera);
    _overlays = new OverlayHost(this);
}

ComposerAttachmentsGallery::~ComposerAttachmentsGallery()
{
    // The composer and the dialogs go before the state they use.
    qDeleteAll(findChildren<MessageInput*>(Qt::FindDirectChildrenOnly));
    delete _dialogs;
}

void ComposerAttachmentsGallery::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_opened)
        return;
    _opened = true;
    if (_shows == Shows::largeUpload) {
        spawn(_dialogs->confirmLargeUpload(QStringLiteral("team-offsite-recording-2024-final-cut.mov"),
                                                            QStringLiteral("1.25 GB"), QStringLiteral("10 min")),
              "gallery.large_upload");
    } else {
        spawn(_dialogs->takeCameraPhoto(), "gallery.camera");
    }
}

void ComposerAttachmentsGallery::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik

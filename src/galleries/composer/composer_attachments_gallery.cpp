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

namespace {

// A camera drawn here: a sky, a hill and a sun, so the preview shows a picture without a device.
class GalleryPaintedCamera final : public StillCamera
{
public:
    QStringList list() override { return {QStringLiteral("Gallery Camera")}; }
    QCoro::Task<bool> open(int) override { co_return true; }
    QCoro::Task<QByteArray> frame() override
    {
        QImage picture(kFrameWidth, kFrameHeight, QImage::Format_RGB888);
        QPainter painter(&picture);
        QLinearGradient sky(0, 0, 0, kFrameHeight);
        sky.setColorAt(0, QColor(90, 150, 220));
        sky.setColorAt(1, QColor(200, 225, 245));
        painter.fillRect(picture.rect(), sky);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(250, 210, 90));
        painter.drawEllipse(QPointF(470, 120), 48, 48);
        painter.setBrush(QColor(70, 140, 80));
        painter.drawEllipse(QRectF(-160, 300, 960, 420));
        painter.end();
        QByteArray bytes;
        for (int row = 0; row < kFrameHeight; ++row)
            bytes.append(reinterpret_cast<const char*>(picture.constScanLine(row)), kFrameWidth * 3);
        co_return bytes;
    }
    void release() override {}
};

} // namespace

ComposerAttachmentsGallery::ComposerAttachmentsGallery(Shows shows, QWidget* parent) : QWidget(parent), _shows(shows)
{
    resize(900, 640);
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
    if (shows == Shows::cameraPreview)
        _dialogs->setCameraFactory([] { return std::make_unique<GalleryPaintedCamera>(); });
    else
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

#include "galleries/media/media_editor_gallery.h"

#include "utils/async/spawn.h"
#include "utils/files/temp_files.h"
#include "widgets/chat/actions/native_emoji_sheet.h"
#include "widgets/common/overlay_host.h"
#include "widgets/chat/media/caption_emoji_button.h"
#include "widgets/chat/media/chat_media_preview_dialog.h"
#include "screens/media_viewer/gallery_actions.h"
#include "widgets/media_viewer/image_crop_screen.h"
#include "widgets/media_viewer/media_editor_screen.h"
#include "widgets/panels/adaptive_panel.h"

#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QImage mediaEditorGalleryPicture()
{
    QImage image(1600, 1000, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 1000);
    sky.setColorAt(0, QColor(0x4A, 0x7F, 0xC1));
    sky.setColorAt(0.6, QColor(0xF2, 0xB4, 0x7E));
    sky.setColorAt(1, QColor(0x2E, 0x3B, 0x4E));
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xE0, 0x8A));
    p.drawEllipse(QPointF(1100, 520), 110, 110);
    p.setBrush(QColor(0x1C, 0x26, 0x33));
    p.drawRect(0, 700, 1600, 300);
    return image;
}

QString mediaEditorGalleryFile()
{
    // Among the swept temporary files, so fixture renders leave nothing behind for long.
    const QString path = newTemporaryFile(QStringLiteral("gallery_source.png"), QStringLiteral("gallery_source.png"));
    mediaEditorGalleryPicture().save(path, "PNG");
    return path;
}

} // namespace

std::unique_ptr<QWidget> createMediaEditorGallery()
{
    auto page = std::make_unique<QWidget>();
    page->setObjectName(QStringLiteral("mediaEditorGallery"));
    page->resize(1000, 700);
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(0, 0, 0, 0);
    auto* editor = new MediaEditorScreen(mediaEditorGalleryFile(), EditorTool::draw, page.get());
    column->addWidget(editor);
    const QList<QPointF> wave{{180, 300}, {230, 270}, {290, 300}, {350, 260}, {420, 310}, {480, 280}};
    editor->canvasPressed(wave.first());
    for (const QPointF& point : wave.mid(1))
        editor->canvasMoved(point);
    editor->canvasReleased();
    editor->setPenColor(MediaEditorScreen::palette()[1]);
    editor->addTextOverlay(QStringLiteral("Golden hour"));
    editor->addEmojiOverlay(QStringLiteral("✨"));
    editor->toggleDrawing();
    return page;
}

std::unique_ptr<QWidget> createMediaPreviewGallery(bool empty)
{
    auto page = std::make_unique<QWidget>();
    page->setObjectName(QStringLiteral("mediaPreviewGallery"));
    page->resize(1000, 700);
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(0, 0, 0, 0);
    MediaPreviewRequest request;
    if (!empty) {
        PreviewAttachment photo;
        photo.id = QStringLiteral("photo");
        photo.kind = QStringLiteral("image");
        photo.qualityMode = QStringLiteral("hd");
        photo.localFilePath = mediaEditorGalleryFile();
        photo.fileName = QStringLiteral("harbour.png");
        PreviewAttachment document;
        document.id = QStringLiteral("doc");
        document.kind = QStringLiteral("file");
        document.fileName = QStringLiteral("quarterly-report.pdf");
        document.fileSize = 2411724;
        PreviewAttachment voice;
        voice.id = QStringLiteral("voice");
        voice.kind = QStringLiteral("file");
        voice.fileName = QStringLiteral("memo.m4a");
        PreviewAttachment video;
        video.id = QStringLiteral("video");
        video.kind = QStringLiteral("video");
        video.fileName = QStringLiteral("clip.mp4");
        request.attachments = {photo, document, voice, video};
        request.initialCaption = QStringLiteral("Golden hour at the harbour");
    }
    request.recipient = QStringLiteral("Design team");
    auto* preview = new ChatMediaPreviewDialog(request, {}, page.get());
    column->addWidget(preview);
    return page;
}

std::unique_ptr<QWidget> createImageCropGallery()
{
    auto page = std::make_unique<QWidget>();
    page->setObjectName(QStringLiteral("imageCropGallery"));
    page->resize(1000, 700);
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(0, 0, 0, 0);
    auto* crop = new ImageCropScreen(QString(), page.get());
    crop->takePicture(mediaEditorGalleryPicture());
    column->addWidget(crop);
    crop->setAspect(0.8);
    return page;
}

std::unique_ptr<QWidget> createGalleryInfoSheet()
{
    ChatMediaItem item;
    item.messageId = QStringLiteral("gallery-info");
    item.senderName = QStringLiteral("Maya Lund");
    item.caption = QStringLiteral("The harbour at dawn, before the ferries started");
    item.sentAt = Instant::fromSeconds(1741183620);
    auto page = std::make_unique<QWidget>();
    page->setObjectName(QStringLiteral("galleryInfoSheet"));
    page->resize(420, 260);
    auto* column = new QVBoxLayout(page.get());
    column->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(20, 4, 20, 24);
    rows->setSpacing(0);
    for (const auto& [label, value] : GalleryActions::infoRows(item))
        rows->addWidget(GalleryActions::infoRow(label, value, body));
    column->addWidget(new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Media info")), body, {}, 360, 0,
                                        false, true, page.get()));
    return page;
}

namespace {

// The preview with the caption's emoji sheet opened over it by its own route.
class MediaPreviewEmojiPage : public QWidget
{
public:
    MediaPreviewEmojiPage()
    {
        setObjectName(QStringLiteral("mediaPreviewEmojiGallery"));
        _preview = createMediaPreviewGallery().release();
        _preview->setParent(this);
        new OverlayHost(this);
        resize(1000, 700);
    }

protected:
    void resizeEvent(QResizeEvent*) override { _preview->setGeometry(rect()); }
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (_opened)
            return;
        _opened = true;
        QPointer<MediaPreviewEmojiPage> self(this);
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            spawn(NativeEmojiSheet::show(self, CaptionEmojiButton::kSheetHeight), "gallery emoji sheet");
            if (auto* sheet = self->findChild<NativeEmojiSheet*>())
                sheet->setCategory(QStringLiteral("people"));
        });
    }

private:
    QWidget* _preview = nullptr;
    bool _opened = false;
};

} // namespace

std::unique_ptr<QWidget> createMediaPreviewEmojiGallery()
{
    return std::make_unique<MediaPreviewEmojiPage>();
}

} // namespace tolvik

#include "widgets/chat/media/chat_media_preview_dialog.h"

#include "core/theme/apple_typography.h"
#include "utils/async/completer.h"
#include "utils/async/cpu_pool.h"
#include "utils/async/spawn.h"
#include "utils/files/temp_files.h"
#include "utils/time/clock.h"
#include "widgets/chat/media/audio_message_widget.h"
#include "widgets/chat/composer/mentions_overlay.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/chat/media/caption_emoji_button.h"
#include "widgets/media_viewer/image_crop_screen.h"
#include "widgets/media_viewer/media_viewer_frame.h"
#include "widgets/media_viewer/route_fade.h"
#include "widgets/media_viewer/video_page.h"
#include "widgets/panels/confirm_adaptive.h"
#include "widgets/ui/motion/app_transition.h"
#include "widgets/ui/motion/motion_mark.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <tuple>

namespace tolvik {

namespace media_preview_parts {

const QColor kPreviewBlue(0x0A, 0x84, 0xFF);
const QColor kPreviewPillGrey(0x1F, 0x1F, 0x22);
const QColor kPreviewTile(0x2A, 0x2A, 0x2E);
constexpr double kPreviewFaint = 0.54;

QColor previewFaintWhite()
{
    QColor white(Qt::white);
    white.setAlphaF(kPreviewFaint);
    return white;
}

// A faint centred glyph standing in for what cannot be shown.
class PreviewPlaceholder : public QWidget
{
public:
    PreviewPlaceholder(QString glyph, int size, QWidget* parent = nullptr)
        : QWidget(parent), _glyph(std::move(glyph)), _size(size)
    {
        setObjectName(QStringLiteral("mediaPreviewPlaceholder"));
        setMinimumSize(_size, _size);
    }
    const QString& glyph() const { return _glyph; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QFont font = painter.font();
        font.setPixelSize(_size);
        painter.setFont(font);
        painter.setPen(previewFaintWhite());
        painter.drawText(rect(), Qt::AlignCenter, _glyph);
    }

private:
    QString _glyph;
    int _size;
};

const QString kImageGlyph = QStringLiteral("🖼");
const QString kImageOffGlyph = QStringLiteral("⊘");
const QString kVideoGlyph = QStringLiteral("🎬");
const QString kAudioGlyph = QStringLiteral("♫");

QImage readPreviewImage(const QString& path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

// A local photo fitted whole inside the page.
class PreviewImageView : public QWidget
{
public:
    explicit PreviewImageView(const QString& path, QWidget* parent = nullptr)
        : QWidget(parent), _image(readPreviewImage(path))
    {
        setObjectName(_image.isNull() ? QStringLiteral("mediaPreviewImageOff") : QStringLiteral("mediaPreviewImage"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (_image.isNull()) {
            QFont font = painter.font();
            font.setPixelSize(32);
            painter.setFont(font);
            painter.setPen(previewFaintWhite());
            painter.drawText(rect(), Qt::AlignCenter, kImageOffGlyph);
            return;
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF fitted = QSizeF(_image.size()).scaled(size(), Qt::KeepAspectRatio);
        const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        painter.drawImage(target, _image);
    }

private:
    QImage _image;
};

class DocSheet : public QWidget
{
public:
    explicit DocSheet(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(64, 80); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintPreviewDocSheet(painter, size());
    }
};

// The card of a file that has no preview: the sheet, "No preview available", size and type.
QWidget* buildDocPreviewCard(const PreviewAttachment& item, QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* centre = new QVBoxLayout(holder);
    centre->setAlignment(Qt::AlignCenter);
    auto* card = new QWidget(holder);
    card->setObjectName(QStringLiteral("mediaPreviewDocCard"));
    card->setFixedWidth(320);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#mediaPreviewDocCard { background: rgba(255,255,255,20); border-radius: 16px; }"));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addWidget(new DocSheet(card), 0, Qt::AlignHCenter);
    auto* none = new QLabel(QStringLiteral("No preview available"), card);
    none->setTextFormat(Qt::PlainText);
    none->setStyleSheet(QStringLiteral("color: white; font-size: %1px; font-weight: 600;")
                        .arg(AppleTypography::role(AppleTypography::regular(), 15).toFont().pixelSize()));
    column->addWidget(none, 0, Qt::AlignHCenter);
    auto* facts = new QLabel(formatPreviewFileSize(item.fileSize) + QStringLiteral(" · ")
                                 + previewExtensionLabel(item.fileName),
                             card);
    facts->setObjectName(QStringLiteral("mediaPreviewDocFacts"));
    facts->setTextFormat(Qt::PlainText);
    facts->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150); font-size: %1px;")
                         .arg(AppleTypography::role(AppleTypography::regular(), 13).toFont().pixelSize()));
    column->addWidget(facts, 0, Qt::AlignHCenter);
    centre->addWidget(card);
    return holder;
}

// A round video message: a square of the smaller side, clipped to a circle.
class VideoNoteFrame : public QWidget
{
public:
    VideoNoteFrame(QWidget* video, QWidget* parent) : QWidget(parent), _video(video)
    {
        setObjectName(QStringLiteral("mediaPreviewVideoNote"));
        _video->setParent(this);
    }
    int side() const { return std::min(width(), height()); }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const int s = side();
        const QRect square((width() - s) / 2, (height() - s) / 2, s, s);
        _video->setGeometry(square);
        _video->setMask(QRegion(QRect(0, 0, s, s), QRegion::Ellipse));
    }

private:
    QWidget* _video;
};

QWidget* buildPreviewCanvas(const PreviewAttachment& item, const std::shared_ptr<VideoSourceResolver>& videoSources,
                           VoiceNoteFocus* audioFocus, QWidget* parent)
{
    const QString source = previewSource(item);
    auto* page = new QWidget(parent);
    auto* fill = new QVBoxLayout(page);
    fill->setContentsMargins(0, 0, 0, 0);
    QWidget* content = nullptr;
    if (isAudioPreview(item)) {
        if (source.isEmpty()) {
            content = new PreviewPlaceholder(kAudioGlyph, 48, page);
        } else {
            AudioMessageInputs inputs;
            inputs.audioUrl = source;
            inputs.isMe = true;
            inputs.fileName = item.fileName;
            inputs.messageId = item.sourceMessageId.value_or(QString());
            auto* holder = new QWidget(page);
            auto* row = new QHBoxLayout(holder);
            row->setContentsMargins(24, 0, 24, 0);
            AudioMessageDeps audio;
            audio.session = audioFocus;
            row->addWidget(new AudioMessageWidget(inputs, std::move(audio), holder), 0, Qt::AlignCenter);
            holder->setObjectName(QStringLiteral("mediaPreviewAudio"));
            content = holder;
        }
    } else if (item.kind == QLatin1String("video")) {
        if (source.isEmpty()) {
            content = new PreviewPlaceholder(kVideoGlyph, 48, page);
        } else {
            VideoPageSource video;
            video.url = source;
            video.messageId = item.sourceMessageId.value_or(QString());
            video.ownMessage = true;
            video.autoplay = false;
            auto* player = new VideoPage(video, videoSources, page);
            player->setObjectName(QStringLiteral("mediaPreviewVideo"));
            content = item.isVideoNote ? static_cast<QWidget*>(new VideoNoteFrame(player, page)) : player;
        }
    } else if (item.kind == QLatin1String("file")) {
        content = buildDocPreviewCard(item, page);
    } else if (item.localFilePath && !item.localFilePath->isEmpty()) {
        content = new PreviewImageView(*item.localFilePath, page);
    } else if (item.fileUrl && !item.fileUrl->isEmpty()) {
        MediaImageRequest request;
        request.url = *item.fileUrl;
        request.fit = MediaImageFit::contain;
        request.messageId = item.sourceMessageId.value_or(QString());
        request.errorBuilder = [](QWidget* p) -> QWidget* { return new PreviewPlaceholder(kImageGlyph, 32, p); };
        request.loadingBuilder = [](QWidget* p) -> QWidget* {
            auto* box = new QWidget(p);
            box->setAttribute(Qt::WA_StyledBackground);
            box->setStyleSheet(QStringLiteral("background: #1c1c1e;"));
            return box;
        };
        content = SignedGalleryImage::builder({})(request, page);
    } else {
        content = new PreviewPlaceholder(kImageGlyph, 48, page);
    }
    fill->addWidget(content);
    return page;
}

// One 56-point cell of the strip: the item's picture, and on the selected
// one the blue ring and the remove badge.
class PreviewStripCell : public QWidget
{
public:
    PreviewStripCell(const PreviewAttachment& item, bool selected, std::function<void()> onTap,
                     std::function<void()> onRemove, QWidget* parent)
        : QWidget(parent), _selected(selected), _kind(item.kind), _onTap(std::move(onTap))
    {
        setFixedSize(56, 56);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("mediaPreviewCell"));
        if (item.kind == QLatin1String("image") && item.localFilePath && !item.localFilePath->isEmpty()) {
            _thumb = readPreviewImage(*item.localFilePath);
            _broken = _thumb.isNull();
            if (!_thumb.isNull())
                _thumb = _thumb.scaled(112, 112, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        } else if (item.kind == QLatin1String("image") && item.fileUrl && !item.fileUrl->isEmpty()) {
            MediaImageRequest request;
            request.url = *item.fileUrl;
            request.messageId = item.sourceMessageId.value_or(QString());
            request.errorBuilder = [](QWidget* p) -> QWidget* { return new PreviewPlaceholder(kImageGlyph, 20, p); };
            QWidget* picture = SignedGalleryImage::builder({})(request, this);
            picture->setGeometry(rect());
            picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        if (selected) {
            auto* badge = new QToolButton(this);
            badge->setObjectName(QStringLiteral("chat-media-remove-current"));
            badge->setAccessibleName(QStringLiteral("Remove attachment"));
            badge->setText(QStringLiteral("✕"));
            badge->setFixedSize(18, 18);
            badge->move(width() - 20, 2);
            badge->setCursor(Qt::PointingHandCursor);
            badge->setStyleSheet(QStringLiteral("QToolButton { color: white; background: rgba(0,0,0,200); border: none;"
                                                " border-radius: 9px; font-size: 10px; }"));
            connect(badge, &QToolButton::clicked, this, [onRemove] {
                if (onRemove)
                    onRemove();
            });
        }
    }
    bool isSelected() const { return _selected; }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        painter.setClipPath(clip);
        if (!_thumb.isNull()) {
            const QRectF source((_thumb.width() - 112) / 2.0, (_thumb.height() - 112) / 2.0, 112, 112);
            painter.drawImage(QRectF(rect()), _thumb, source);
        } else {
            painter.fillRect(rect(), kPreviewTile);
            QString glyph;
            if (_kind == QLatin1String("video"))
                glyph = kVideoGlyph;
            else if (_broken)
                glyph = kImageGlyph;
            if (!glyph.isEmpty()) {
                QFont font = painter.font();
                font.setPixelSize(20);
                painter.setFont(font);
                painter.setPen(_broken ? previewFaintWhite() : QColor(Qt::white));
                painter.drawText(rect(), Qt::AlignCenter, glyph);
            }
        }
        painter.setClipping(false);
        if (_selected) {
            painter.setPen(QPen(kPreviewBlue, 2.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(1.25, 1.25, -1.25, -1.25), 8, 8);
        }
    }

private:
    bool _selected;
    bool _broken = false;
    QString _kind;
    QImage _thumb;
    std::function<void()> _onTap;
};

QToolButton* previewRoundButton(const QString& text, int side, const QColor& fill, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setFixedSize(side, side);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { color: white; background: %1; border: none; border-radius: %2px;"
                                         " font-size: %3px; }")
                              .arg(fill.name(QColor::HexArgb))
                              .arg(side / 2)
                              .arg(side * 5 / 11));
    return button;
}

void setPreviewOpacity(QWidget* widget, double opacity)
{
    // Fully shown: no effect, which would nest inside the dialog's own fade.
    if (opacity >= 1.0) {
        widget->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(opacity);
}

// Reads a whole file; throws with the reason.
QByteArray readPreviewFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    return file.readAll();
}

// "std_<ms>.jpg" among the temporary files, flushed; its path.
QString writeStandardCopy(const QByteArray& bytes)
{
    const QString name = QStringLiteral("std_") + QString::number(Clock::instance().now().millis())
                         + QStringLiteral(".jpg");
    const QString path = newTemporaryFile(name, QStringLiteral("std.jpg"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly) || out.write(bytes) != bytes.size() || !out.flush())
        throw std::runtime_error(out.errorString().toStdString());
    out.close();
    return path;
}

QCoro::Task<QByteArray> encodeStandardOnPool(QByteArray bytes)
{
    return runOnPool([bytes] { return encodeStandardImage(bytes); });
}

QCoro::Task<std::optional<QString>> defaultEditPicture(QWidget* window, QString path, EditorTool tool)
{
    if (tool == EditorTool::crop)
        return ImageCropScreen::open(window, path);
    return MediaEditorScreen::open(window, path, tool);
}

QCoro::Task<bool> defaultConfirmDiscard(QWidget* context, QString title, QString message)
{
    ConfirmAdaptiveOptions options;
    options.destructive = true;
    return confirmAdaptive(context, title, message, QStringLiteral("Discard"), options);
}

// The 220 ms slide from one page to the next. It paints pictures of both
// pages over the pager, so pages removed or rebuilt meanwhile are never
// touched; ticks on the process Scheduler.
class PreviewPageSlide : public QWidget
{
public:
    static constexpr int kSlideMs = 220;

    explicit PreviewPageSlide(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("mediaPreviewSlide"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
        _transition = std::make_unique<AppTransition>([this] { onTick(); });
    }

    // `direction` 1: the new page comes in from the right; -1: from the left.
    void start(QPixmap from, QPixmap to, int direction, const QRect& area)
    {
        _from = std::move(from);
        _to = std::move(to);
        _direction = direction < 0 ? -1 : 1;
        setGeometry(area);
        show();
        raise();
        _transition->jumpTo(0);
        _transition->animateTo(1, ReducedMotion::instance().enabled() ? 0 : kSlideMs);
        update();
    }

    void stop()
    {
        _transition->jumpTo(1);
        finish();
    }

    bool isRunning() const { return isVisible() && _transition->isRunning(); }
    double progress() const { return _transition->value(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        // Ease-out cubic.
        const double eased = 1.0 - std::pow(1.0 - std::clamp(_transition->value(), 0.0, 1.0), 3);
        const double shift = width() * eased;
        const auto place = [&painter](const QPixmap& picture, double x) {
            if (!picture.isNull())
                painter.drawPixmap(QPointF(x, 0), picture);
        };
        place(_from, -_direction * shift);
        place(_to, _direction * (width() - shift));
    }

private:
    void onTick()
    {
        if (_transition->value() >= 1 && !_transition->isRunning())
            finish();
        else
            update();
    }

    void finish()
    {
        hide();
        _from = QPixmap();
        _to = QPixmap();
    }

    std::unique_ptr<AppTransition> _transition;
    QPixmap _from;
    QPixmap _to;
    int _direction = 1;
};

} // namespace media_preview_parts

using media_preview_parts::previewRoundButton;
using media_preview_parts::setPreviewOpacity;

QByteArray encodeStandardImage(const QByteArray& bytes)
{
    QBuffer input;
    input.setData(bytes);
    QImageReader reader(&input);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return bytes;
    if (image.width() > kStandardPhotoWidth)
        image = image.scaledToWidth(kStandardPhotoWidth, Qt::SmoothTransformation);
    if (image.hasAlphaChannel()) {
        // JPEG has no transparency: flatten on white rather than on black.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }
    QByteArray out;
    QBuffer output(&out);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "jpeg");
    writer.setQuality(kStandardPhotoQuality);
    if (!writer.write(image))
        return bytes;
    return out;
}

QList<Entity> filterPreviewMentionEntities(const QList<Entity>& entities, const QString& query)
{
    const QString needle = query.toLower().trimmed();
    if (needle.isEmpty())
        return entities;
    QList<Entity> out;
    for (const Entity& entity : entities) {
        if (entity.title.toLower().contains(needle))
            out.append(entity);
    }
    return out;
}

void paintPreviewDocSheet(QPainter& painter, QSizeF size)
{
    const double w = size.width();
    const double h = size.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath sheet;
    sheet.moveTo(0.125 * w, 0);
    sheet.lineTo(0.625 * w, 0);
    sheet.lineTo(w, 0.3 * h);
    sheet.lineTo(w, 0.95 * h);
    sheet.quadTo(w, h, 0.94 * w, h);
    sheet.lineTo(0.125 * w, h);
    sheet.quadTo(0.06 * w, h, 0.06 * w, 0.95 * h);
    sheet.lineTo(0.06 * w, 0.05 * h);
    sheet.quadTo(0.06 * w, 0, 0.125 * w, 0);
    sheet.closeSubpath();
    painter.fillPath(sheet, Qt::white);
    QPainterPath fold;
    fold.moveTo(0.625 * w, 0);
    fold.lineTo(0.625 * w, 0.25 * h);
    fold.quadTo(0.625 * w, 0.3 * h, 0.68 * w, 0.3 * h);
    fold.lineTo(w, 0.3 * h);
    QColor ink(Qt::black);
    ink.setAlphaF(0.15);
    painter.strokePath(fold, QPen(ink, 2));
    painter.restore();
}

ChatMediaPreviewDialog::ChatMediaPreviewDialog(MediaPreviewRequest request, ChatMediaPreviewDeps deps, QWidget* parent)
    : QWidget(parent), _request(std::move(request)), _deps(std::move(deps))
{
    setObjectName(QStringLiteral("chatMediaPreview"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StyledBackground);
    _attachments = _request.attachments;
    _currentIndex = clampPreviewIndex(_request.initialIndex, _attachments.size());
    build();
    QPointer<ChatMediaPreviewDialog> self(this);
    // The candidates load once the first frame is up.
    QTimer::singleShot(0, this, [self] {
        if (self && !self->_closed)
            spawn(self->loadMentionEntities(), "load the preview's mention candidates");
    });
}

ChatMediaPreviewDialog::~ChatMediaPreviewDialog()
{
    _alive.invalidate();
    if (_mentionList)
        delete _mentionList.data();
}

ChatMediaPreviewDialog* ChatMediaPreviewDialog::openOver(QWidget* window, MediaPreviewRequest request,
                                                         ChatMediaPreviewDeps deps)
{
    auto* dialog = new ChatMediaPreviewDialog(std::move(request), std::move(deps), window);
    dialog->_fade = presentOverWindow(dialog, window);
    if (dialog->_request.onShown) {
        QPointer<ChatMediaPreviewDialog> guard(dialog);
        dialog->_request.onShown([guard] {
            if (guard)
                guard->closePreview();
        });
    }
    return dialog;
}

QCoro::Task<void> ChatMediaPreviewDialog::show(QWidget* context, MediaPreviewRequest request, ChatMediaPreviewDeps deps)
{
    if (!context)
        co_return;
    auto done = std::make_shared<Completer<void>>();
    ChatMediaPreviewDialog* dialog = openOver(context->window(), std::move(request), std::move(deps));
    QObject::connect(dialog, &ChatMediaPreviewDialog::closed, dialog, [done] { done->complete(); });
    QObject::connect(dialog, &QObject::destroyed, [done] { done->complete(); });
    co_await done->task();
}

std::optional<PreviewAttachment> ChatMediaPreviewDialog::current() const
{
    if (_attachments.isEmpty())
        return std::nullopt;
    return _attachments.at(clampPreviewIndex(_currentIndex, _attachments.size()));
}

MentionsOverlay* ChatMediaPreviewDialog::mentionList() const
{
    return _mentionList.data();
}

QString ChatMediaPreviewDialog::caption() const
{
    return _caption ? _caption->toPlainText() : QString();
}

qsizetype ChatMediaPreviewDialog::indexOfId(const QString& id) const
{
    for (qsizetype i = 0; i < _attachments.size(); ++i) {
        if (_attachments.at(i).id == id)
            return i;
    }
    return -1;
}

void ChatMediaPreviewDialog::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _toolbar = new QWidget(this);
    _toolbar->setObjectName(QStringLiteral("mediaEditToolbar"));
    auto* tools = new QHBoxLayout(_toolbar);
    tools->setContentsMargins(12, 8, 12, 8);
    tools->setSpacing(4);
    const auto addTool = [this, tools](const QString& key, const QString& glyph, const QString& tip,
                                       std::function<void()> run) {
        auto* button = new QToolButton(_toolbar);
        button->setObjectName(key);
        button->setText(glyph);
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        button->setFixedSize(40, 40);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QToolButton { color: white; font-size: 18px; border: none; border-radius: 20px; }"
                                             "QToolButton:hover { background: rgba(255,255,255,30); }"
                                             "QToolButton:checked { background: rgba(255,255,255,60); }"));
        connect(button, &QToolButton::clicked, this, [run] { run(); });
        tools->addWidget(button);
        return button;
    };
    QPointer<ChatMediaPreviewDialog> self(this);
    addTool(QStringLiteral("mediaPreviewClose"), QStringLiteral("✕"), QStringLiteral("Close"), [self] {
        if (self)
            spawn(self->confirmDiscardIfNeeded(), "close the media preview");
    });
    tools->addStretch(1);
    addTool(QStringLiteral("mediaPreviewDownload"), QStringLiteral("⤓"), QStringLiteral("Download"), [self] {
        if (self)
            spawn(self->downloadCurrent(), "save a previewed file");
    });
    _hdButton = addTool(QStringLiteral("mediaPreviewHd"), QStringLiteral("HD"), QStringLiteral("HD off"), [self] {
        if (self)
            spawn(self->toggleHd(), "switch photo quality");
    });
    _hdButton->setCheckable(true);
    const QList<std::tuple<QString, QString, QString, EditorTool>> editTools{
        {QStringLiteral("mediaPreviewCrop"), QStringLiteral("⛶"), QStringLiteral("Crop & rotate"), EditorTool::crop},
        {QStringLiteral("mediaPreviewSticker"), QStringLiteral("☺"), QStringLiteral("Sticker"), EditorTool::sticker},
        {QStringLiteral("mediaPreviewText"), QStringLiteral("Aa"), QStringLiteral("Add text"), EditorTool::text},
        {QStringLiteral("mediaPreviewDraw"), QStringLiteral("✎"), QStringLiteral("Draw"), EditorTool::draw},
    };
    for (const auto& [key, glyph, tip, tool] : editTools) {
        const EditorTool chosen = tool;
        addTool(key, glyph, tip, [self, chosen] {
            if (self)
                spawn(self->editCurrent(chosen), "edit a previewed photo");
        });
    }
    column->addWidget(_toolbar);

    auto* stage = new QWidget(this);
    stage->setObjectName(QStringLiteral("mediaPreviewStage"));
    auto* stageFill = new QVBoxLayout(stage);
    stageFill->setContentsMargins(0, 0, 0, 0);
    _pager = new QStackedWidget(stage);
    _pager->setObjectName(QStringLiteral("mediaPreviewPager"));
    stageFill->addWidget(_pager);
    _empty = new QLabel(QStringLiteral("No attachments"), stage);
    _empty->setObjectName(QStringLiteral("mediaPreviewEmpty"));
    static_cast<QLabel*>(_empty)->setAlignment(Qt::AlignCenter);
    _empty->setStyleSheet(QStringLiteral("color: rgba(255,255,255,138); font-size: %1px;")
                              .arg(AppleTypography::role(AppleTypography::regular(), 16).toFont().pixelSize()));
    stageFill->addWidget(_empty);
    _prev = previewRoundButton(QStringLiteral("‹"), 44, QColor(255, 255, 255, 31), stage);
    _prev->setObjectName(QStringLiteral("mediaPreviewPrev"));
    _next = previewRoundButton(QStringLiteral("›"), 44, QColor(255, 255, 255, 31), stage);
    _next->setObjectName(QStringLiteral("mediaPreviewNext"));
    _slide = new media_preview_parts::PreviewPageSlide(stage);
    _prev->raise();
    _next->raise();
    connect(_prev, &QToolButton::clicked, this, [this] { goPrev(); });
    connect(_next, &QToolButton::clicked, this, [this] { goNext(); });
    stage->installEventFilter(this);
    column->addWidget(stage, 1);

    auto* bottom = new QWidget(this);
    _bottom = bottom;
    bottom->setObjectName(QStringLiteral("mediaPreviewBottom"));
    auto* bottomColumn = new QVBoxLayout(bottom);
    bottomColumn->setContentsMargins(0, 8, 0, 0);
    bottomColumn->setSpacing(0);
    _strip = new QWidget(bottom);
    _strip->setObjectName(QStringLiteral("mediaPreviewStrip"));
    auto* stripRow = new QHBoxLayout(_strip);
    stripRow->setContentsMargins(16, 0, 16, 0);
    stripRow->setSpacing(8);
    bottomColumn->addWidget(_strip, 0, Qt::AlignHCenter);

    _captionPill = new QWidget(bottom);
    _captionPill->setObjectName(QStringLiteral("mediaCaptionField"));
    _captionPill->setAttribute(Qt::WA_StyledBackground);
    _captionPill->setStyleSheet(QStringLiteral("#mediaCaptionField { background: #1c1c1e; border-radius: 22px; }"));
    _captionPill->setMinimumHeight(44);
    auto* pillRow = new QHBoxLayout(_captionPill);
    pillRow->setContentsMargins(16, 4, 6, 4);
    pillRow->setSpacing(4);
    _caption = new QPlainTextEdit(_captionPill);
    _caption->setTabChangesFocus(true);
    _caption->setObjectName(QStringLiteral("mediaCaptionText"));
    _caption->setPlaceholderText(QStringLiteral("Add a caption…"));
    _caption->setFrameShape(QFrame::NoFrame);
    _caption->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _caption->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; color: white;"
                                           " font-size: %1px; }")
                                .arg(AppleTypography::role(AppleTypography::regular(), 15).toFont().pixelSize()));
    _caption->setPlainText(_request.initialCaption);
    _caption->moveCursor(QTextCursor::End);
    _caption->installEventFilter(this);
    pillRow->addWidget(_caption, 1);
    auto* emoji = new CaptionEmojiButton(_caption, _caption, _captionPill);
    _emojiButton = emoji;
    pillRow->addWidget(emoji, 0, Qt::AlignBottom);
    auto* pillHolder = new QWidget(bottom);
    auto* pillMargins = new QVBoxLayout(pillHolder);
    pillMargins->setContentsMargins(16, 8, 16, 8);
    pillMargins->addWidget(_captionPill);
    bottomColumn->addWidget(pillHolder);
    _caption->setFixedHeight(std::clamp(_caption->document()->lineCount(), 1, 4) * _caption->fontMetrics().lineSpacing()
                             + 12);
    connect(_caption, &QPlainTextEdit::textChanged, this, [this] { onCaptionChanged(); });
    connect(_caption, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (_mentionList)
            onCaptionChanged();
    });

    auto* sendRow = new QWidget(bottom);
    sendRow->setObjectName(QStringLiteral("mediaPreviewSendRow"));
    auto* sendLine = new QHBoxLayout(sendRow);
    sendLine->setContentsMargins(16, 8, 16, 16);
    const QString recipient = _request.recipient.value_or(QString()).trimmed();
    if (!recipient.isEmpty()) {
        auto* pill = new QLabel(sendRow);
        pill->setObjectName(QStringLiteral("mediaPreviewRecipient"));
        pill->setTextFormat(Qt::PlainText);
        pill->setStyleSheet(QStringLiteral("QLabel { color: white; background: %1; border-radius: 13px; padding: 4px 12px;"
                                           " font-size: %2px; }")
                                .arg(media_preview_parts::kPreviewPillGrey.name())
                                .arg(AppleTypography::role(AppleTypography::regular(), 15).toFont().pixelSize()));
        pill->setMaximumWidth(420);
        pill->setText(pill->fontMetrics().elidedText(_request.recipient->trimmed(), Qt::ElideRight, 380));
        _recipientPill = pill;
        sendLine->addWidget(pill, 0, Qt::AlignLeft | Qt::AlignVCenter);
    }
    sendLine->addStretch(1);
    _send = previewRoundButton(QStringLiteral("➤"), 48, media_preview_parts::kPreviewBlue, sendRow);
    _send->setObjectName(QStringLiteral("chat-media-send-button"));
    _send->setAccessibleName(QStringLiteral("Send"));
    connect(_send, &QToolButton::clicked, this, [this] { sendAll(); });
    sendLine->addWidget(_send);
    bottomColumn->addWidget(sendRow);

    column->addWidget(bottom, 0, Qt::AlignHCenter);

    rebuildPages();
}

void ChatMediaPreviewDialog::rebuildPages()
{
    stopSlide();
    while (_pager->count() > 0) {
        QWidget* page = _pager->widget(0);
        _pager->removeWidget(page);
        page->deleteLater();
    }
    _pages.clear();
    for (qsizetype i = 0; i < _attachments.size(); ++i) {
        auto* slot = new QWidget(_pager);
        auto* fill = new QVBoxLayout(slot);
        fill->setContentsMargins(0, 0, 0, 0);
        _pager->addWidget(slot);
        _pages.append(nullptr);
    }
    showCurrent();
}

QWidget* ChatMediaPreviewDialog::currentPage()
{
    if (_attachments.isEmpty() || _currentIndex >= _pages.size())
        return nullptr;
    if (!_pages[_currentIndex]) {
        QWidget* slot = _pager->widget(_currentIndex);
        QWidget* page = media_preview_parts::buildPreviewCanvas(_attachments.at(_currentIndex), _deps.video,
                                                                _deps.audioFocus, slot);
        slot->layout()->addWidget(page);
        _pages[_currentIndex] = page;
    }
    return _pages[_currentIndex];
}

void ChatMediaPreviewDialog::showCurrent()
{
    _currentIndex = clampPreviewIndex(_currentIndex, _attachments.size());
    if (!_attachments.isEmpty()) {
        currentPage();
        _pager->setCurrentIndex(_currentIndex);
    }
    refreshChrome();
}

void ChatMediaPreviewDialog::refreshChrome()
{
    const bool any = !_attachments.isEmpty();
    _pager->setVisible(any);
    _empty->setVisible(!any);
    const std::optional<PreviewAttachment> item = current();
    const bool hd = item && item->qualityMode == QLatin1String("hd");
    _hdButton->setChecked(hd);
    // The tip says the quality the photo goes at; the face underlines HD while it is on.
    const QString hdTip = hd ? QStringLiteral("HD on") : QStringLiteral("HD off");
    _hdButton->setToolTip(hdTip);
    _hdButton->setAccessibleName(hdTip);
    QFont hdFace = _hdButton->font();
    hdFace.setUnderline(hd);
    _hdButton->setFont(hdFace);

    const bool paging = _attachments.size() > 1;
    _prev->setVisible(paging);
    _next->setVisible(paging);
    const bool prevOn = _currentIndex > 0;
    const bool nextOn = _currentIndex < _attachments.size() - 1;
    _prev->setEnabled(prevOn);
    _next->setEnabled(nextOn);
    setPreviewOpacity(_prev, prevOn ? 1.0 : 0.3);
    setPreviewOpacity(_next, nextOn ? 1.0 : 0.3);
    placeChevrons();

    // The strip is rebuilt: the selected cell alone carries the remove badge.
    auto* row = static_cast<QHBoxLayout*>(_strip->layout());
    discardLayoutItems(row);
    QPointer<ChatMediaPreviewDialog> self(this);
    for (qsizetype i = 0; i < _attachments.size(); ++i) {
        const int index = int(i);
        const QString id = _attachments.at(i).id;
        row->addWidget(new media_preview_parts::PreviewStripCell(
            _attachments.at(i), index == _currentIndex,
            [self, index] {
                if (self)
                    self->goToIndex(index);
            },
            [self, id] {
                if (self)
                    self->removeAttachment(id);
            },
            _strip));
    }
    auto* more = previewRoundButton(QStringLiteral("+"), 56, media_preview_parts::kPreviewTile, _strip);
    more->setObjectName(QStringLiteral("mediaPreviewAddMore"));
    more->setAccessibleName(QStringLiteral("Add more"));
    more->setStyleSheet(more->styleSheet().replace(QStringLiteral("border-radius: 28px"), QStringLiteral("border-radius: 8px")));
    connect(more, &QToolButton::clicked, this, [this] { addMore(); });
    row->addWidget(more);

    _captionPill->parentWidget()->setVisible(any);
    _send->setEnabled(any);
    setPreviewOpacity(_send, any ? 1.0 : 0.35);
    if (!any)
        closeMentions();
}

void ChatMediaPreviewDialog::goToIndex(int index)
{
    if (index < 0 || index >= _attachments.size())
        return;
    const int from = _currentIndex;
    const bool slide = index != from && !_closed && _slide && _pager->isVisible() && !_pager->size().isEmpty();
    QPixmap before;
    if (slide)
        before = _pager->grab();
    _currentIndex = index;
    showCurrent();
    if (!slide)
        return;
    QWidget* slot = _pager->currentWidget();
    if (!slot)
        return;
    slot->setGeometry(_pager->contentsRect());
    if (slot->layout())
        slot->layout()->activate();
    _slide->start(before, slot->grab(), index > from ? 1 : -1, _pager->geometry());
    _prev->raise();
    _next->raise();
}

bool ChatMediaPreviewDialog::isSliding() const
{
    return _slide && _slide->isRunning();
}

void ChatMediaPreviewDialog::stopSlide()
{
    if (_slide)
        _slide->stop();
}

void ChatMediaPreviewDialog::goNext()
{
    if (_currentIndex < _attachments.size() - 1)
        goToIndex(_currentIndex + 1);
}

void ChatMediaPreviewDialog::goPrev()
{
    if (_currentIndex > 0)
        goToIndex(_currentIndex - 1);
}

void ChatMediaPreviewDialog::removeAttachment(const QString& id)
{
    const qsizetype at = indexOfId(id);
    if (at < 0 || _closed)
        return;
    if (_request.onRemove)
        _request.onRemove(id);
    _attachments.removeAt(at);
    _currentIndex = clampPreviewIndex(_currentIndex, _attachments.size());
    if (_attachments.isEmpty()) {
        rebuildPages();
        closePreview();
        return;
    }
    rebuildPages();
}

void ChatMediaPreviewDialog::sendAll()
{
    if (_attachments.isEmpty() || _closed)
        return;
    const QMap<QString, QString> captions = previewCaptionsForSend(_attachments, caption());
    if (_request.onSend)
        _request.onSend(captions);
    closePreview();
}

void ChatMediaPreviewDialog::addMore()
{
    if (_closed)
        return;
    if (_request.onAddMore)
        _request.onAddMore(caption());
}

void ChatMediaPreviewDialog::closePreview()
{
    if (_closed)
        return;
    _closed = true;
    stopSlide();
    closeMentions();
    leaveWindow(this, _fade);
    Q_EMIT closed();
}

QCoro::Task<void> ChatMediaPreviewDialog::confirmDiscardIfNeeded()
{
    if (_closed || _asking)
        co_return;
    if (!previewDiscardNeedsAsking(caption(), _request.initialCaption)) {
        closePreview();
        co_return;
    }
    _asking = true;
    const AliveGuard alive = _alive.guard();
    const QString message = _request.closeDropsAttachments
                                ? QStringLiteral("Discard your caption and the files you just picked?")
                                : QStringLiteral("Discard your caption?");
    const std::function<QCoro::Task<bool>(QWidget*, QString, QString)> ask =
        _deps.confirmDiscard ? _deps.confirmDiscard : media_preview_parts::defaultConfirmDiscard;
    const bool confirmed = co_await ask(this, QStringLiteral("Discard?"), message);
    if (!alive)
        co_return;
    _asking = false;
    if (confirmed)
        closePreview();
}

void ChatMediaPreviewDialog::replaceItem(const PreviewAttachment& item)
{
    const qsizetype at = indexOfId(item.id);
    if (at < 0)
        return;
    _attachments[at] = item;
    if (at < _pages.size() && _pages[at]) {
        delete _pages[at];
        _pages[at] = nullptr;
    }
    showCurrent();
}

void ChatMediaPreviewDialog::snack(const QString& text, qint64 durationMs)
{
    SnackBarRequest request;
    request.text = text;
    request.durationMs = durationMs;
    if (_deps.showSnack) {
        _deps.showSnack(request);
        return;
    }
    if (SnackBarHost* host = SnackBarHost::forWidget(this))
        host->show(request);
}

QCoro::Task<void> ChatMediaPreviewDialog::toggleHd()
{
    const std::optional<PreviewAttachment> item = current();
    if (!item || _closed)
        co_return;
    if (item->kind != QLatin1String("image")) {
        snack(QStringLiteral("HD applies to photos"));
        co_return;
    }
    const QString path = item->localFilePath.value_or(QString());
    if (path.isEmpty() || !QFileInfo::exists(path))
        co_return;
    const QString id = item->id;
    if (item->qualityMode != QLatin1String("hd")) {
        const QString back = _hdOriginals.value(id, path);
        replaceItem(item->copyWith(back, QStringLiteral("hd")));
        if (_request.onReplaceMedia)
            _request.onReplaceMedia(id, back);
        snack(QStringLiteral("HD quality"));
        co_return;
    }
    if (!_hdOriginals.contains(id))
        _hdOriginals.insert(id, path);
    const AliveGuard alive = _alive.guard();
    QString failure;
    try {
        const QByteArray bytes = media_preview_parts::readPreviewFile(path);
        const QByteArray standard = co_await media_preview_parts::encodeStandardOnPool(bytes);
        if (!alive || _closed)
            co_return;
        const QString written = media_preview_parts::writeStandardCopy(standard);
        const qsizetype at = indexOfId(id);
        if (at < 0)
            co_return;
        replaceItem(_attachments.at(at).copyWith(written, QStringLiteral("standard")));
        if (_request.onReplaceMedia)
            _request.onReplaceMedia(id, written);
        snack(QStringLiteral("Standard quality"));
        co_return;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (alive && !_closed)
        snack(QStringLiteral("HD toggle failed: ") + failure);
}

QCoro::Task<void> ChatMediaPreviewDialog::editCurrent(EditorTool tool)
{
    const std::optional<PreviewAttachment> item = current();
    if (!item || _closed)
        co_return;
    if (item->kind != QLatin1String("image")) {
        snack(QStringLiteral("Editing is available for photos"));
        co_return;
    }
    const QString path = item->localFilePath.value_or(QString());
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        snack(QStringLiteral("Image not ready yet — try again"));
        co_return;
    }
    const QString id = item->id;
    const AliveGuard alive = _alive.guard();
    const std::function<QCoro::Task<std::optional<QString>>(QWidget*, QString, EditorTool)> edit =
        _deps.editPicture ? _deps.editPicture : media_preview_parts::defaultEditPicture;
    const std::optional<QString> edited = co_await edit(window(), path, tool);
    if (!alive || _closed || !edited || edited->isEmpty())
        co_return;
    const qsizetype at = indexOfId(id);
    if (at < 0)
        co_return;
    replaceItem(_attachments.at(at).copyWith(*edited));
    if (_request.onReplaceMedia)
        _request.onReplaceMedia(id, *edited);
    setFocus();
}

QCoro::Task<void> ChatMediaPreviewDialog::downloadCurrent()
{
    const std::optional<PreviewAttachment> item = current();
    if (!item || _closed)
        co_return;
    snack(QStringLiteral("Saving…"), 1000);
    const AliveGuard alive = _alive.guard();
    const QString local = item->localFilePath.value_or(QString());
    const QString remote = item->fileUrl.value_or(QString());
    const QString name = item->fileName;
    const auto download = _deps.downloadFile;
    const auto save = _deps.saveCopy;
    QString failure;
    try {
        QByteArray bytes;
        if (!save) {
            throw std::runtime_error("Exception: saving is not offered here");
        } else if (!local.isEmpty() && QFileInfo::exists(local)) {
            bytes = media_preview_parts::readPreviewFile(local);
        } else if (!remote.isEmpty() && download) {
            bytes = co_await download(remote);
        } else {
            throw std::runtime_error("Exception: nothing to save");
        }
        const QString location = save(bytes, name);
        if (alive && !_closed)
            snack(QStringLiteral("Saved to ") + location);
        co_return;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (alive && !_closed)
        snack(QStringLiteral("Download failed: ") + failure);
}

void ChatMediaPreviewDialog::onCaptionChanged()
{
    // The field grows from one to four lines.
    const int lines = std::clamp(_caption->document()->lineCount(), 1, 4);
    const int lineHeight = _caption->fontMetrics().lineSpacing();
    _caption->setFixedHeight(lines * lineHeight + 12);

    const QTextCursor cursor = _caption->textCursor();
    const std::optional<QString> query = captionMentionQuery(caption(), cursor.position());
    if (!query || _attachments.isEmpty()) {
        closeMentions();
        return;
    }
    _mentionQuery = query;
    _filteredEntities = filterPreviewMentionEntities(_mentionableEntities, *query);
    if (!_mentionList) {
        QPointer<ChatMediaPreviewDialog> self(this);
        _mentionList = new MentionsOverlay(window());
        connect(_mentionList, &MentionsOverlay::participantChosen, this, [self](const ChatParticipant& person) {
            if (self)
                self->insertMention(person.name);
        });
        connect(_mentionList, &MentionsOverlay::entityChosen, this, [self](const Entity& entity) {
            if (self)
                self->insertMention(entity.title);
        });
        _mentionList->setObjectName(QStringLiteral("mediaPreviewMentions"));
        _mentionList->followField(_captionPill);
    }
    MentionPickerInputs inputs;
    inputs.participants = _deps.mentionPeople ? _deps.mentionPeople() : QList<ChatParticipant>();
    inputs.entities = _filteredEntities;
    inputs.query = *query;
    inputs.ownAssistant = _deps.ownAssistant ? _deps.ownAssistant() : std::nullopt;
    _mentionList->setInputs(inputs);
    _mentionList->raise();
}

void ChatMediaPreviewDialog::closeMentions()
{
    _mentionQuery.reset();
    if (_mentionList)
        _mentionList->deleteLater();
    _mentionList = nullptr;
}

void ChatMediaPreviewDialog::insertMention(const QString& label)
{
    const std::optional<CaptionEdit> edit = insertCaptionMention(caption(), _caption->textCursor().position(), label);
    if (!edit)
        return;
    _caption->setPlainText(edit->text);
    QTextCursor cursor = _caption->textCursor();
    cursor.setPosition(int(edit->caret));
    _caption->setTextCursor(cursor);
    closeMentions();
    QPointer<QPlainTextEdit> field(_caption);
    QTimer::singleShot(0, this, [field] {
        if (field && field->isVisible())
            field->setFocus();
    });
}

void ChatMediaPreviewDialog::insertEmoji(const QString& emoji)
{
    insertCaptionEmoji(_caption, emoji);
}

QCoro::Task<void> ChatMediaPreviewDialog::loadMentionEntities()
{
    if (!_deps.loadMentionEntities)
        co_return;
    const AliveGuard alive = _alive.guard();
    const std::function<QCoro::Task<QList<Entity>>()> load = _deps.loadMentionEntities;
    QList<Entity> loaded;
    try {
        loaded = co_await load();
    } catch (const std::exception&) {
        co_return; // without candidates the list offers people only
    }
    if (!alive || _closed)
        co_return;
    _mentionableEntities = loaded;
    _filteredEntities = _mentionQuery ? filterPreviewMentionEntities(loaded, *_mentionQuery) : loaded;
}

void ChatMediaPreviewDialog::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        spawn(confirmDiscardIfNeeded(), "close the media preview");
        return;
    case Qt::Key_Left:
        goPrev();
        return;
    case Qt::Key_Right:
        goNext();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

bool ChatMediaPreviewDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _caption && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (_mentionList
            && handleMentionPickerKey(*key, _mentionList, [this] { closeMentions(); }))
            return true;
        if (key->key() == Qt::Key_Escape) {
            spawn(confirmDiscardIfNeeded(), "close the media preview");
            return true;
        }
    } else if (_prev && watched == _prev->parentWidget() && event->type() == QEvent::Resize) {
        placeChevrons();
    }
    return QWidget::eventFilter(watched, event);
}

void ChatMediaPreviewDialog::placeChevrons()
{
    QWidget* stage = _prev->parentWidget();
    const int y = (stage->height() - 44) / 2;
    _prev->move(12, y);
    _next->move(stage->width() - 56, y);
    _prev->raise();
    _next->raise();
}

void ChatMediaPreviewDialog::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The pictures of a running slide no longer fit.
    stopSlide();
    _bottom->setFixedWidth(std::min(720, width()));
}

void ChatMediaPreviewDialog::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::black);
}

} // namespace tolvik

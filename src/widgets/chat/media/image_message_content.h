#pragma once

#include "models/chat/messages/chat_message.h"
#include "utils/async/alive_token.h"
#include "widgets/chat/transcript/message_content_view.h"
#include "widgets/chat/transcript/message_marks.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QVariantAnimation;

namespace tolvik {

class ChatImageLoad;

// The words of a bulk action over an album: "Saved 4 images", "Deleted 2 of 4".
QString albumSuccessLabel(const QString& verb, int done, int total, const QString& noun = QStringLiteral("images"));

// The delivery mark drawn after the time on a picture.
struct ImageStatusMark
{
    MessageMark mark = MessageMark::check;
    QColor color;
};

// The delivery mark a time drawn on media carries; none without one.
std::optional<ImageStatusMark> imageStatusOnMedia(StatusMark mark);

struct SizedImageOptions
{
    QString fileUrl;
    double maxWidth = 300;
    double maxHeight = 600;
    QString messageId;
    bool confirmed = true;
    bool ownMessage = false;
    // Drawn on the picture; empty when a caption carries the time.
    QString timeLabel;
    std::optional<ImageStatusMark> status;
    // The account's media manager, image cache, signer and dimension cache.
    ChatMediaServices media;
};

// A single picture in a box of its own proportions: the natural size comes
// from the shared dimension cache at once when known, else a placeholder box
// until the picture is measured. A measured size always wins over a stored one.
class SizedImageContent final : public QObject, public MessageContentView
{
    Q_OBJECT

public:
    explicit SizedImageContent(SizedImageOptions options);
    ~SizedImageContent() override;

    QSize layout(int width) override;
    QSize size() const override;
    void paint(QPainter& painter, QPoint origin) const override;
    QString accessibleText() const override;

    // The displayed size: the fitted natural size, or the placeholder box.
    QSizeF displayedSize() const;
    bool sizeKnown() const { return _resolved.has_value(); }
    const ChatImageLoad& load() const { return *_load; }

Q_SIGNALS:
    // The displayed size once known, and again after a measurement; told after
    // the frame that shows it, and only while this view lives.
    void sizeResolved(QSizeF size);

private:
    void apply(QSizeF natural);
    void tellOwner();

    SizedImageOptions _options;
    std::optional<QSizeF> _resolved;
    std::unique_ptr<ChatImageLoad> _load;
};

// One tile of an album grid.
struct AlbumTileRect
{
    int index = 0;
    QRectF rect;
    int hiddenCount = 0; // the "+N" on the fourth tile
};

// The pictures of an album in at most four tiles with 2-point gaps; the
// fourth carries "+N" for the pictures that do not fit.
class AlbumGrid final : public MessageContentView
{
public:
    using OnTap = std::function<void(const ChatMessage& message, int index)>;

    AlbumGrid(QList<ChatMessage> messages, double width, bool ownMessages, const ChatMediaServices& media, OnTap onTap);
    ~AlbumGrid() override;

    static std::vector<AlbumTileRect> tileRects(int count, double width);
    static QSizeF boxSize(int count, double width);

    QSize layout(int width) override;
    QSize size() const override;
    void paint(QPainter& painter, QPoint origin) const override;
    ContentPointerResult mouseMove(QPoint local) override;
    ContentPointerResult mousePress(QPoint local, Qt::MouseButton button) override;
    ContentPointerResult mouseRelease(QPoint local, Qt::MouseButton button) override;
    QString accessibleText() const override;

private:
    int tileAt(QPoint local) const;

    QList<ChatMessage> _messages;
    double _width;
    OnTap _onTap;
    std::vector<AlbumTileRect> _tiles;
    std::vector<std::unique_ptr<ChatImageLoad>> _loads;
    int _pressed = -1;
};

// The upload control over a picture or video still uploading from this device:
// the progress ring with pause, the spinner of a retry, or "Retry".
enum class MediaUploadOverlay { none, retrying, progress, retry };
MediaUploadOverlay mediaUploadOverlay(const MessageContentInput& input);
// The estimated progress ring's animation, started; `onTick` on every step.
std::unique_ptr<QVariantAnimation> startMediaUploadRing(std::optional<qint64> fileSize, std::function<void()> onTick);
// The 56-point control in the middle of the media.
QRectF mediaUploadControlRect(const QRectF& media);
void paintMediaUploadOverlay(QPainter& painter, const QRectF& media, MediaUploadOverlay mode, double progress,
                             std::optional<qint64> fileSize);
// "Retry" with its mark in a dark pill around `centre`.
void paintMediaRetryPill(QPainter& painter, const QPointF& centre);

// An image message: one sized picture or an album, an optional caption with
// the time after it, and over a picture still uploading the progress ring
// with pause, or "Retry".
class ImageMessageContent final : public MessageContentView
{
public:
    using Overlay = MediaUploadOverlay;

    // `caption`: the message text with the time after it, or null.
    ImageMessageContent(const MessageContentInput& input, std::unique_ptr<MessageContentView> caption);
    ~ImageMessageContent() override;

    static bool hasCaption(const ChatMessage& message);
    // The single picture's box: width and height limits for a content width.
    static QSizeF singleImageLimits(double maxWidth, int viewportWidth);
    // How long the estimated progress ring takes to fill.
    static int uploadAnimationMs(std::optional<qint64> fileSize);

    QSize layout(int width) override;
    QSize size() const override;
    void paint(QPainter& painter, QPoint origin) const override;
    ContentPointerResult mouseMove(QPoint local) override;
    ContentPointerResult mousePress(QPoint local, Qt::MouseButton button) override;
    ContentPointerResult mouseRelease(QPoint local, Qt::MouseButton button) override;
    void mouseLeave() override;
    QString accessibleText() const override;

    Overlay overlay() const;
    const SizedImageContent* sizedImage() const { return _image.get(); }
    const AlbumGrid* album() const { return _album.get(); }
    QRectF mediaRect() const { return _mediaRect; }
    QRectF captionRect() const { return _captionRect; }

protected:
    // The caption or the picture changed size: build the layout again at the same width.
    void heldPartResized() override;

private:
    void rebuild(double width);
    QRectF overlayControlRect() const;

    MessageContentInput _input;
    bool _hasCaption = false;
    bool _isAlbum = false;
    double _width = 0;
    double _imageLimit = 0;
    std::optional<QSizeF> _renderedSize;
    std::unique_ptr<SizedImageContent> _image;
    std::unique_ptr<AlbumGrid> _album;
    std::unique_ptr<MessageContentView> _caption;
    std::unique_ptr<QVariantAnimation> _ring;
    QRectF _mediaRect;
    QRectF _captionRect;
    QSize _size;
    bool _pressedMedia = false;
    AliveToken _alive;
};

} // namespace tolvik

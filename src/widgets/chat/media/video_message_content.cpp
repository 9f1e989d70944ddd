#include "widgets/chat/media/video_message_content.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/messages/message_content_kind.h"
#include "models/chat/media/video_analysis.h"
#include "utils/format/chat_time_format.h"
#include "widgets/chat/media/media_analysis_status.h"
#include "widgets/chat/transcript/message_marks.h"
#include "widgets/chat/agents/widget_message_content.h"
#include "widgets/panels/adaptive_layout.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {

// The assistant's sparkles on the analysis card.
constexpr char32_t kVideoMessageAnalysisGlyph = 0xE412;

QFont videoMessageFont(int pixelSize)
{
    return AppleTypography::role(AppleTypography::regular(), pixelSize).toFont();
}

// The box's fill: the highest surface container, the surface where a theme has none.
QColor videoMessageBoxFill(const AppTokens& tokens)
{
    return tokens.ink(InkStep::ink08);
}

double videoMessageScreenHeight()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().height() : 800.0;
}

} // namespace

VideoMessageContent::VideoMessageContent(const MessageContentInput& input, std::unique_ptr<MessageContentView> caption,
                                         std::shared_ptr<MessageContentView> timeRow, QWidget* analysis,
                                         VideoPreviewDeps deps)
    : _input(input), _hasCaption(videoMessageHasCaption(input.message)), _note(input.message.isVideoNote()),
      _caption(std::move(caption)), _timeRow(std::move(timeRow)), _analysis(analysis)
{
    if (_caption)
        adopt(*_caption);
    const ChatMessage& m = _input.message;
    if (m.fileUrl && !m.fileUrl->isEmpty()) {
        VideoPreviewInputs in;
        in.fileUrl = *m.fileUrl;
        in.messageId = m.id;
        in.isSent = m.status != MessageStatus::pending;
        in.ownMessage = _input.isOwn;
        in.isVideoNote = _note;
        if (!deps.cache)
            deps.cache = input.media.videos;
        if (!deps.source)
            deps.source = input.media.videoSources;
        _preview = std::make_unique<VideoPreview>(std::move(in), std::move(deps));
        QObject::connect(_preview.get(), &VideoPreview::changed, [this] { requestUpdate(); });
        if (!_note) {
            // The row keeps the shape for the content it builds next.
            QObject::connect(_preview.get(), &VideoPreview::aspectRatioKnown, [this](double ratio) {
                if (MessageContentHost* row = host())
                    row->videoAspectRatioKnown(ratio);
            });
            // A cached player is adopted while the preview is made (before any host is set): its
            // shape is known already.
            const double known = _preview->controller() ? _preview->controller()->aspectRatio() : 0;
            if (known > 0 && input.host)
                input.host->videoAspectRatioKnown(known);
        }
    }
    if (overlay() == MediaUploadOverlay::progress)
        _ring = startMediaUploadRing(m.fileSize, [this] { requestUpdate(); });
}

VideoMessageContent::~VideoMessageContent() = default;

void VideoMessageContent::heldPartResized()
{
    if (_width > 0)
        layout(_width);
    notifySizeChanged();
}

MediaUploadOverlay VideoMessageContent::overlay() const
{
    return _preview ? mediaUploadOverlay(_input) : MediaUploadOverlay::none;
}

bool VideoMessageContent::showsTimePill() const
{
    return _preview && !_note && !_hasCaption;
}

QSize VideoMessageContent::layout(int width)
{
    _width = width;
    const double screen = _screenHeight > 0 ? _screenHeight : videoMessageScreenHeight();
    _limits = videoMessageBox(width, usesSheetAt(_input.viewportWidth), _input.state.videoAspectRatio, screen, _note);
    _box = QRectF(QPointF(0, 0), _limits.size);
    double height = _box.height();
    double fullWidth = _box.width();
    _belowRect = QRectF();
    MessageContentView* below = _hasCaption ? _caption.get() : (_note ? _timeRow.get() : nullptr);
    if (below) {
        const QSize size = below->layout(int(std::max(1.0, _limits.contentWidth - 8)));
        _belowRect = QRectF(4, height + 4, size.width(), size.height());
        height += 4 + size.height();
        fullWidth = std::max(fullWidth, _belowRect.right());
    }
    if (_analysis) {
        // The line spans the box (wrapping only past it) and never the offered width.
        _analysis->setMaximumWidth(int(std::floor(_limits.contentWidth)));
        _analysis->setMinimumWidth(int(std::floor(std::min(_limits.contentWidth, _box.width()))));
    }
    _size = QSize(int(std::ceil(fullWidth)), int(std::ceil(height)));
    return _size;
}

void VideoMessageContent::paint(QPainter& painter, QPoint origin) const
{
    const QRectF box = _box.translated(origin);
    const AppTokens& t = _input.tokens;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(box, _limits.cornerRadius, _limits.cornerRadius);
    painter.setClipPath(clip);
    if (!_preview) {
        // No address yet: a video mark over "Video", nothing to open.
        painter.fillRect(box, videoMessageBoxFill(t));
        const QColor ink = t.color(ColorRole::TextSecondary);
        const QFont font = videoMessageFont(12);
        const double textH = QFontMetricsF(font).height();
        const double top = box.center().y() - (28 + 6 + textH) / 2;
        const QRectF mark(box.center().x() - 16, top, 32, 28);
        painter.setPen(QPen(ink, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(mark.adjusted(2, 6, -10, -6), 3, 3);
        QPainterPath lens;
        lens.moveTo(mark.right() - 10, mark.center().y() - 2);
        lens.lineTo(mark.right() - 2, mark.center().y() - 7);
        lens.lineTo(mark.right() - 2, mark.center().y() + 7);
        lens.lineTo(mark.right() - 10, mark.center().y() + 2);
        painter.drawPath(lens);
        painter.setPen(ink);
        painter.setFont(font);
        painter.drawText(QRectF(box.left(), top + 34, box.width(), textH), Qt::AlignCenter, QStringLiteral("Video"));
    } else {
        _preview->paint(painter, box, videoMessageBoxFill(t));
        paintMediaUploadOverlay(painter, box, overlay(), _ring ? _ring->currentValue().toDouble() : 0.02,
                                _input.message.fileSize);
        if (showsTimePill()) {
            const QFont font = videoMessageFont(11);
            const QString time = messageTimeOfDay(_input.message.createdAt);
            const std::optional<ImageStatusMark> mark = imageStatusOnMedia(_input.statusMark);
            const double textW = QFontMetricsF(font).horizontalAdvance(time);
            const double pillW = 8 + textW + (mark ? 3 + 14 : 0) + 8;
            const QRectF pill(box.right() - 6 - pillW, box.bottom() - 6 - 20, pillW, 20);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 140));
            painter.drawRoundedRect(pill, 10, 10);
            painter.setPen(Qt::white);
            painter.setFont(font);
            painter.drawText(QRectF(pill.left() + 8, pill.top(), textW + 1, pill.height()), Qt::AlignVCenter, time);
            if (mark)
                paintMessageMark(painter, QRectF(pill.right() - 8 - 14, pill.center().y() - 7, 14, 14), mark->mark,
                                 mark->color);
        }
    }
    painter.restore();
    const MessageContentView* below = _hasCaption ? _caption.get() : (_note ? _timeRow.get() : nullptr);
    if (below && _belowRect.isValid())
        below->paint(painter, (_belowRect.topLeft() + QPointF(origin)).toPoint());
}

ContentPointerResult VideoMessageContent::pointerAt(QPoint local) const
{
    if (!_preview || !_box.contains(local))
        return {};
    const MediaUploadOverlay mode = overlay();
    if (mode == MediaUploadOverlay::progress || mode == MediaUploadOverlay::retry)
        return {true, mediaUploadControlRect(_box).contains(local) ? Qt::PointingHandCursor : Qt::ArrowCursor};
    // Retry, a note's play and pause, and an ordinary video's full screen are all taps.
    return {true, Qt::PointingHandCursor};
}

ContentPointerResult VideoMessageContent::mouseMove(QPoint local)
{
    if (_hasCaption && _caption && _belowRect.contains(local))
        return _caption->mouseMove(local - _belowRect.topLeft().toPoint());
    return pointerAt(local);
}

ContentPointerResult VideoMessageContent::mousePress(QPoint local, Qt::MouseButton button)
{
    _pressed = false;
    if (_hasCaption && _caption && _belowRect.contains(local))
        return _caption->mousePress(local - _belowRect.topLeft().toPoint(), button);
    if (button != Qt::LeftButton)
        return {};
    const ContentPointerResult at = pointerAt(local);
    _pressed = at.handled;
    return at;
}

ContentPointerResult VideoMessageContent::mouseRelease(QPoint local, Qt::MouseButton button)
{
    if (_hasCaption && _caption && _belowRect.contains(local))
        return _caption->mouseRelease(local - _belowRect.topLeft().toPoint(), button);
    const bool pressed = std::exchange(_pressed, false);
    if (!pressed || button != Qt::LeftButton || !_preview || !_box.contains(local))
        return {};
    const MediaUploadOverlay mode = overlay();
    const bool onControl = mediaUploadControlRect(_box).contains(local);
    if (mode == MediaUploadOverlay::progress) {
        if (onControl && _input.actions.pauseUpload)
            _input.actions.pauseUpload();
        return {true, Qt::PointingHandCursor};
    }
    if (mode == MediaUploadOverlay::retry) {
        if (onControl && _input.actions.retryUpload)
            _input.actions.retryUpload();
        return {true, Qt::PointingHandCursor};
    }
    if (_preview->look() == VideoPreview::Look::error) {
        _preview->retry();
        return {true, Qt::PointingHandCursor};
    }
    if (_note) {
        _preview->togglePlay();
        return {true, Qt::PointingHandCursor};
    }
    if (_input.actions.openMediaViewer)
        _input.actions.openMediaViewer({_input.message}, 0);
    return {true, Qt::PointingHandCursor};
}

void VideoMessageContent::mouseLeave()
{
    _pressed = false;
    if (_caption)
        _caption->mouseLeave();
}

QString VideoMessageContent::accessibleText() const
{
    const QString media = _note ? QStringLiteral("Video note") : QStringLiteral("Video");
    return _hasCaption && _caption ? media + QStringLiteral(", ") + _caption->accessibleText() : media;
}

MediaAnalysisStatus* buildVideoAnalysisStatus(const MessageContentInput& input)
{
    const std::optional<VideoAnalysis> analysis = VideoAnalysis::fromAiContext(input.message.aiContext);
    if (!analysis)
        return nullptr;
    const VideoAnalysisLine line = videoAnalysisLine(*analysis, input.state.analysisRetriesRefused);
    MediaAnalysisStatus::Retry retry;
    if (line.offersRetry && input.actions.retryVideoAnalysis)
        retry = input.actions.retryVideoAnalysis;
    MediaAnalysisResultCard* result = nullptr;
    if (analysis->status == TranscriptionStatus::complete) {
        MediaAnalysisResultCard::Inputs card;
        card.icon = kVideoMessageAnalysisGlyph;
        card.title = QStringLiteral("Wendo");
        card.summary = analysis->summary;
        card.detailsLabel = QStringLiteral("Wendo's notes");
        card.details = videoAnalysisNotesMarkdown(*analysis);
        result = new MediaAnalysisResultCard(std::move(card));
    }
    auto* status = new MediaAnalysisStatus(line.inProgress, line.failed, {line.inProgressText, line.failedText},
                                           std::move(retry), result);
    status->setObjectName(QStringLiteral("videoAnalysisStatus"));
    return status;
}

std::unique_ptr<MessageContentView> buildVideoMessageContent(const MessageContentInput& input,
                                                             std::unique_ptr<MessageContentView> caption,
                                                             std::shared_ptr<MessageContentView> timeRow)
{
    MediaAnalysisStatus* analysis = buildVideoAnalysisStatus(input);
    auto video = std::make_unique<VideoMessageContent>(input, std::move(caption), std::move(timeRow), analysis);
    if (!analysis)
        return video;
    return std::make_unique<WidgetMessageContent>(std::move(video), analysis, 6);
}

} // namespace tolvik

#pragma once

#include "models/chat/media/video_message_rules.h"
#include "widgets/chat/media/image_message_content.h"
#include "widgets/chat/transcript/message_content_view.h"
#include "widgets/chat/media/video_preview.h"

#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QWidget>

#include <memory>

class QVariantAnimation;

namespace tolvik {

class MediaAnalysisStatus;

// A video message: a box shaped from the video's reported ratio (4/3 before
// a report) or a 140-240 point circle for a video note, holding the inline
// preview, the upload overlay while it uploads, and for an ordinary video
// without caption the time in a pill; under it the caption with the time, or
// a note's time row. A tap on an ordinary video opens it full screen; a
// note's preview plays and pauses in place.
class VideoMessageContent final : public MessageContentView
{
public:
    // `caption`: the caption with its time when the message has one; `timeRow`:
    // the time and tick under a video note without caption. `analysis`, when
    // given, is the status line the row places under this part (no wider than
    // the box's width).
    VideoMessageContent(const MessageContentInput& input, std::unique_ptr<MessageContentView> caption,
                        std::shared_ptr<MessageContentView> timeRow, QWidget* analysis = nullptr,
                        VideoPreviewDeps deps = {});
    ~VideoMessageContent() override;

    QSize layout(int width) override;
    QSize size() const override { return _size; }
    void paint(QPainter& painter, QPoint origin) const override;
    ContentPointerResult mouseMove(QPoint local) override;
    ContentPointerResult mousePress(QPoint local, Qt::MouseButton button) override;
    ContentPointerResult mouseRelease(QPoint local, Qt::MouseButton button) override;
    void mouseLeave() override;
    QString accessibleText() const override;

    QRectF boxRect() const { return _box; }
    const VideoMessageBox& boxLimits() const { return _limits; }
    bool showsTimePill() const;
    VideoPreview* preview() const { return _preview.get(); }
    MediaUploadOverlay overlay() const;

    // The screen height the box's height cap follows; the primary screen's unless set.
    void setScreenHeight(double height) { _screenHeight = height; }

protected:
    // The caption grew or shrank: lay out again at the same width.
    void heldPartResized() override;

private:
    ContentPointerResult pointerAt(QPoint local) const;

    MessageContentInput _input;
    bool _hasCaption = false;
    bool _note = false;
    std::unique_ptr<MessageContentView> _caption;
    std::shared_ptr<MessageContentView> _timeRow;
    QPointer<QWidget> _analysis;
    std::unique_ptr<VideoPreview> _preview;
    std::unique_ptr<QVariantAnimation> _ring;
    VideoMessageBox _limits;
    QRectF _box;
    QRectF _belowRect;
    QSize _size;
    double _screenHeight = 0;
    int _width = 0;
    bool _pressed = false;
};

// The analysis line of a video message, or nullptr when the message has no
// analysis: running, failed with or without a retry, or the result card.
MediaAnalysisStatus* buildVideoAnalysisStatus(const MessageContentInput& input);

// The whole video message: the part above, and the analysis line under it.
std::unique_ptr<MessageContentView> buildVideoMessageContent(const MessageContentInput& input,
                                                             std::unique_ptr<MessageContentView> caption,
                                                             std::shared_ptr<MessageContentView> timeRow);

} // namespace tolvik

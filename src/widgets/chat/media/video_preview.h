#pragma once

#include "models/chat/media/video_page_source.h"
#include "widgets/chat/media/video_player_cache.h"

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <memory>

class QPainter;

namespace tolvik {

// What one inline video shows.
struct VideoPreviewInputs
{
    // The message's stored file address: the cache key, never a signed one.
    QString fileUrl;
    QString messageId;
    // The message is no longer pending: only then may a signed address be fetched.
    bool isSent = true;
    // Only the viewer's own messages may name a file of this device.
    bool ownMessage = false;
    bool isVideoNote = false;
};

// Where the preview gets its players and files: the account's loaded players and its videos
// (both required: without them the preview shows its failure); a player factory replaces the
// cache's own.
struct VideoPreviewDeps
{
    VideoControllerCache* cache = nullptr;
    VideoPlayerFactory makePlayer;
    std::shared_ptr<VideoSourceResolver> source;
};

// The inline preview of a video message: the first frame with a play badge
// from a shared initialised player, a video note playing in place, or
// "Retry" after a failure (offline, a refused signature, no answer in 15 s).
// Painted by its owner; says `changed` when it looks different.
class VideoPreview : public QObject
{
    Q_OBJECT

public:
    static constexpr int kInitTimeoutMs = 15000;
    enum class Look { loading, ready, error };

    explicit VideoPreview(VideoPreviewInputs inputs, VideoPreviewDeps deps = {}, QObject* parent = nullptr);
    ~VideoPreview() override;

    // New inputs start over when the address or the sent state changed.
    void setInputs(VideoPreviewInputs inputs);
    const VideoPreviewInputs& inputs() const { return _inputs; }

    Look look() const;
    VideoPlayer* controller() const { return _controller; }
    bool isPlaying() const { return _isPlaying; }
    bool showsPlayBadge() const;
    // Video notes: pause when playing, else play; nothing without a player.
    void togglePlay();
    // The Retry tap: clears the failure and loads again.
    void retry();

    void paint(QPainter& painter, const QRectF& box, const QColor& background) const;

Q_SIGNALS:
    void changed();
    // The video's width over height, once known (ordinary videos only).
    void aspectRatioKnown(double ratio);

private:
    [[nodiscard]] static QCoro::Task<void> initialize(QPointer<VideoPreview> self, quint64 run,
                                                      VideoPreviewInputs inputs, VideoPreviewDeps deps);
    void start();
    void adopt(VideoPlayer* player);
    void releaseController();
    void onControllerValue();
    void fail(quint64 run);
    void reportAspectRatio();
    VideoControllerCache& cache() const;

    VideoPreviewInputs _inputs;
    VideoPreviewDeps _deps;
    QPointer<VideoPlayer> _controller;
    QMetaObject::Connection _listening;
    QMetaObject::Connection _gone;
    quint64 _run = 0;
    bool _initialized = false;
    bool _hasError = false;
    bool _isPlaying = false;
    bool _ratioReported = false;
};

// The centred play badge: a white play mark in a dark translucent circle.
void paintVideoPlayBadge(QPainter& painter, const QPointF& centre);

} // namespace tolvik

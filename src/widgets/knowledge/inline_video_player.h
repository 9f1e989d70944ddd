#pragma once

#include "models/knowledge/knowledge_item.h"
#include "utils/time/instant.h"
#include "widgets/knowledge/knowledge_media_player.h"
#include "widgets/knowledge/knowledge_picture.h"

#include <qcoro/qcorotask.h>

#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QSlider;

namespace tolvik {

// "01:05" under an hour, "1:05:00" from an hour on.
QString videoDurationText(qint64 ms);
// The poster: the item's picture, else the video site's still for its id, else none.
std::optional<QString> videoThumbnailUrl(const KnowledgeItem& item, const QString& imageHost);

struct InlineVideoDeps
{
    // A direct stream address for the site's video id (the backend's, else the site client's);
    // none when neither has one.
    std::function<QCoro::Task<std::optional<QString>>(QString videoId)> streamFor;
    KnowledgeMediaPlayers players;
    KnowledgeImageLoader images;
    QString imageHost = QStringLiteral("https://i.ytimg.com"); // the site's stills
};

// A video of the feed inside its card: a 16:9 poster until tapped, then the video with overlay
// controls that hide 3 s after playing starts. A start that finds no id, no stream or a player
// that cannot open shows "Tap to retry" on the poster.
class InlineVideoPlayer final : public QWidget
{
    Q_OBJECT

public:
    InlineVideoPlayer(KnowledgeItem item, Instant now, InlineVideoDeps deps, QWidget* parent = nullptr);
    ~InlineVideoPlayer() override;

    const KnowledgeItem& item() const { return _item; }
    bool isLoading() const { return _loading; }
    bool hasFailed() const { return _failed; }
    bool controlsVisible() const { return _controlsVisible; }
    bool isPlaying() const { return _playing; }
    KnowledgeMediaPlayer* controller() const { return _controller.get(); }
    // The poster stands until a controller exists.
    bool posterShown() const { return !_controller; }
    QWidget* poster() const { return _poster; }
    QWidget* surface() const { return _surface; }
    // The controls' hiding timer (3 s; tests fire it).
    QTimer& hideTimer() { return _hideTimer; }
    // The texts on the frame now: the poster's state line or duration, the player's times.
    QString positionText() const;
    QString totalText() const;

    // A tap on the poster: clears a failure and starts.
    void tapPoster();
    // Resolves a stream and starts playing; nothing while a start runs or once playing.
    [[nodiscard]] QCoro::Task<void> startPlayback();
    void togglePlayPause();
    void toggleControls();
    // The seek slider dragged to `value` (0..1).
    void seekTo(double value);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    // The state shown changed (tests and the frame follow it).
    void stateChanged();

private:
    void onUpdate();
    void showControlsForAWhile();
    void refresh();

    KnowledgeItem _item;
    InlineVideoDeps _deps;
    KnowledgeMediaPlayerPtr _controller;
    QWidget* _frame = nullptr;
    QWidget* _poster = nullptr;
    QWidget* _surface = nullptr;
    QSlider* _slider = nullptr;
    QTimer _hideTimer;
    bool _loading = false;
    bool _failed = false;
    bool _controlsVisible = false;
    bool _playing = false;
};

} // namespace tolvik

#pragma once

#include "models/chat/media/video_page_source.h"

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

// One video of the full-screen viewer: plays its source in a loop once it is
// ready (within its playback's load limit), or shows that it failed.
class VideoPage : public QWidget
{
    Q_OBJECT

public:
    enum class State { loading, ready, failed };

    // What the page draws: the ring while it prepares, the unavailable mark
    // once it failed, and, once ready, the video (or black until its first
    // frame) with a play mark over it while paused and the control bar.
    struct Look
    {
        bool ring = false;
        bool unavailable = false;
        bool playMark = false;
        bool controls = false;
        bool operator==(const Look&) const = default;
    };
    static Look lookFor(State state, bool playing);
    // Minutes, ":" and two-digit seconds, as in 3:07.
    static QString formatTime(qint64 ms);

    // `sources`: the account's videos; without them the page fails.
    VideoPage(VideoPageSource source, std::shared_ptr<VideoSourceResolver> sources, QWidget* parent = nullptr);
    ~VideoPage() override;

    State state() const { return _state; }
    // The address handed to the player, once resolved.
    std::optional<QUrl> playing() const { return _playing; }
    bool isPlaying() const;
    void setPlaying(bool playing);
    Look look() const { return lookFor(_state, isPlaying()); }
    // Pauses a playing video, else plays it; nothing before it is ready.
    void togglePlay();

Q_SIGNALS:
    void stateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct Player;
    [[nodiscard]] QCoro::Task<void> start(VideoPageSource source, std::shared_ptr<VideoSourceResolver> sources);
    void startPlayer(const QUrl& url, bool autoplay);
    void setState(State state);
    QRectF controlBar() const;
    QRectF playButton() const;
    QRectF progressTrack() const;

    State _state = State::loading;
    std::optional<QUrl> _playing;
    QImage _frame;
    qint64 _position = 0;
    qint64 _duration = 0;
    std::unique_ptr<Player> _player;
};

} // namespace tolvik

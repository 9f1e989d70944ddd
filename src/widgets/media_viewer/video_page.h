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
// ready (within 15 s), or shows that it failed.
class VideoPage : public QWidget
{
    Q_OBJECT

public:
    enum class State { loading, ready, failed };
    static constexpr int kInitTimeoutMs = 15000;

    // `sources`: the account's videos; without them the page fails.
    VideoPage(VideoPageSource source, std::shared_ptr<VideoSourceResolver> sources, QWidget* parent = nullptr);
    ~VideoPage() override;

    State state() const { return _state; }
    // The address handed to the player, once resolved.
    std::optional<QUrl> playing() const { return _playing; }
    bool isPlaying() const;
    void setPlaying(bool playing);

Q_SIGNALS:
    void stateChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Player;
    [[nodiscard]] QCoro::Task<void> start(VideoPageSource source, std::shared_ptr<VideoSourceResolver> sources);
    void startPlayer(const QUrl& url, bool autoplay);
    void setState(State state);

    State _state = State::loading;
    std::optional<QUrl> _playing;
    QImage _frame;
    std::unique_ptr<Player> _player;
};

} // namespace tolvik

#pragma once

#include <qcoro/qcorotask.h>

#include <QImage>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvik {

class SignedMediaUrlService;
class StableKeyCacheManager;

// Where one video of the viewer comes from.
struct VideoPageSource
{
    QString url;
    QString messageId;
    // Only the viewer's own messages may name a file of this device.
    bool ownMessage = false;
    bool autoplay = true;
};

// What a video page reads besides the address; absent: the process's.
struct VideoPageDeps
{
    StableKeyCacheManager* fileCache = nullptr;
    SignedMediaUrlService* signer = nullptr;
    // Whether the device has any network; absent: what the platform reports.
    std::function<bool()> online;
};

// The address the player plays: the viewer's own local file, a copy in the
// chat file cache, else (online) the signed address. None when the video
// cannot be had: another sender's device path, a missing file, no network,
// an address outside the chat storage, a refused signature.
[[nodiscard]] QCoro::Task<std::optional<QUrl>> resolveVideoPageSource(VideoPageSource source, VideoPageDeps deps = {});

// One video of the full-screen viewer: plays its source in a loop once it is
// ready (within 15 s), or shows that it failed.
class VideoPage : public QWidget
{
    Q_OBJECT

public:
    enum class State { loading, ready, failed };
    static constexpr int kInitTimeoutMs = 15000;

    explicit VideoPage(VideoPageSource source, VideoPageDeps deps = {}, QWidget* parent = nullptr);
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
    [[nodiscard]] QCoro::Task<void> start(VideoPageSource source, VideoPageDeps deps);
    void startPlayer(const QUrl& url, bool autoplay);
    void setState(State state);

    State _state = State::loading;
    std::optional<QUrl> _playing;
    QImage _frame;
    std::unique_ptr<Player> _player;
};

} // namespace tolvik

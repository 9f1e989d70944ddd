#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace tolvik {


// One video loaded for a message preview. Disposing a player is deleting it.
class VideoPlayer : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~VideoPlayer() override;

    // Loads the source until it can show its first frame; throws when it cannot.
    [[nodiscard]] virtual QCoro::Task<void> initialize(QUrl source) = 0;
    virtual bool isInitialized() const = 0;
    // Width over height; 0 while unknown.
    virtual double aspectRatio() const = 0;
    virtual bool isPlaying() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void setLooping(bool looping) = 0;
    // The frame on show (the first one until it plays); null before one arrived.
    virtual QImage currentFrame() const = 0;

Q_SIGNALS:
    // Playing state, frame or size changed.
    void changed();
};

using VideoPlayerFactory = std::function<std::unique_ptr<VideoPlayer>()>;

// Whether this build and system can decode any video file at all.
bool videoDecodingAvailable();

// The player over Qt Multimedia (GStreamer); one whose every load fails where
// nothing can be decoded.
std::unique_ptr<VideoPlayer> makeVideoPlayer();

// An account's initialised players by stored file address (never a signed
// one), least recently used first, shared by every preview of that address.
// A cached player is the cache's: only eviction or a sign-out disposes it.
// Previews say which players they show (`use`/`release`), so a player that is
// neither cached nor shown any more is disposed then.
class VideoControllerCache
{
public:
    static constexpr int kCapacity = 6;

    VideoControllerCache() = default;
    ~VideoControllerCache();
    VideoControllerCache(const VideoControllerCache&) = delete;
    VideoControllerCache& operator=(const VideoControllerCache&) = delete;


    // The cached player of the address, now the most recently used; nullptr when none.
    VideoPlayer* get(const QString& url);
    // Keeps the player as the most recently used entry. An older entry of the
    // address is dropped without being disposed (a preview may still show it);
    // then the least recently used entries beyond the capacity are disposed.
    void put(const QString& url, std::unique_ptr<VideoPlayer> player);
    bool holds(const VideoPlayer* player) const;
    int size() const { return int(_entries.size()); }
    QStringList urls() const;

    // A preview shows the player / stopped showing it.
    void use(VideoPlayer* player);
    void release(VideoPlayer* player);

    // Disposes every cached player.
    void clear();

    // How previews make a player: Qt Multimedia unless replaced (tests, galleries).
    void setPlayerFactory(VideoPlayerFactory factory) { _factory = std::move(factory); }
    std::unique_ptr<VideoPlayer> makePlayer() const { return _factory ? _factory() : makeVideoPlayer(); }

private:
    struct Entry
    {
        QString url;
        VideoPlayer* player = nullptr;
    };
    void disposeIfUnused(VideoPlayer* player);

    std::vector<Entry> _entries; // least recently used first
    QHash<VideoPlayer*, int> _users;
    VideoPlayerFactory _factory;
};

} // namespace tolvik

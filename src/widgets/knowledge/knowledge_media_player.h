#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QUrl>

#include <functional>
#include <memory>

namespace tolvik {

// The player of the feed's inline videos and podcasts: the app's media playback behind a seam
// the players are tested through. Reports come on later event-loop turns.
class KnowledgeMediaPlayer : public QObject
{
    Q_OBJECT

public:
    ~KnowledgeMediaPlayer() override = default;

    // Loads the source; `loaded` or `failed` follows.
    virtual void setSource(const QUrl& source) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 ms) = 0;

    virtual bool isLoaded() const = 0;
    virtual bool isPlaying() const = 0;
    virtual qint64 position() const = 0;
    // 0 while unknown.
    virtual qint64 duration() const = 0;
    // Video only: the newest frame and its size.
    virtual QImage frame() const { return {}; }

Q_SIGNALS:
    void loaded();
    void failed(const QString& reason);
    void playingChanged(bool playing);
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    void ended();
    void frameChanged();
};

// Players go on a later turn: one may be let go from inside its own report.
struct KnowledgeMediaPlayerDeleter
{
    void operator()(KnowledgeMediaPlayer* player) const;
};
using KnowledgeMediaPlayerPtr = std::unique_ptr<KnowledgeMediaPlayer, KnowledgeMediaPlayerDeleter>;
// Makes a player for a video (true) or for sound only.
using KnowledgeMediaPlayers = std::function<KnowledgeMediaPlayerPtr(bool video)>;

// The app's own playback (Qt Multimedia where the build has it; else every source fails).
KnowledgeMediaPlayers systemKnowledgeMediaPlayers();

} // namespace tolvik

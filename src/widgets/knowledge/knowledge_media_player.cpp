#include "widgets/knowledge/knowledge_media_player.h"

#include "utils/async/spawn.h"
#include "widgets/chat_media/media_playback.h"

#include <QPointer>

#include <optional>

namespace tolvik {

namespace {

// Its playback is made once the media backend has started off the main thread (the process's first
// player would start it here, a quarter second and more); what is asked meanwhile is done then.
class SystemKnowledgePlayer final : public KnowledgeMediaPlayer
{
public:
    explicit SystemKnowledgePlayer(bool video) : _video(video) {}

    void setSource(const QUrl& source) override
    {
        _source = source;
        if (_playback) {
            _playback->setSource(source);
            return;
        }
        if (!_starting) {
            _starting = true;
            spawn(makePlaybackOnceStarted(), "start a knowledge player");
        }
    }
    void play() override
    {
        if (_playback)
            _playback->play();
        else
            _playWhenMade = true;
    }
    void pause() override
    {
        if (_playback)
            _playback->pause();
        else
            _playWhenMade = false;
    }
    void seek(qint64 ms) override
    {
        _position = ms;
        if (_playback)
            _playback->setPosition(ms);
        else
            _seekWhenMade = ms;
    }
    bool isLoaded() const override { return _playback && _playback->isLoaded(); }
    bool isPlaying() const override { return _playback && _playback->isPlaying(); }
    qint64 position() const override { return _position; }
    qint64 duration() const override { return _playback ? _playback->duration() : 0; }
    QImage frame() const override { return _frame; }

private:
    QCoro::Task<void> makePlaybackOnceStarted()
    {
        const QPointer<SystemKnowledgePlayer> self(this);
        co_await startMediaBackend();
        if (!self)
            co_return;
        makePlayback();
        _playback->setSource(_source);
        if (_seekWhenMade)
            _playback->setPosition(*_seekWhenMade);
        if (_playWhenMade)
            _playback->play();
    }

    void makePlayback()
    {
        _playback = MediaPlayback::create(_video ? MediaPlaybackKind::video : MediaPlaybackKind::audio);
        MediaPlayback* playback = _playback.get();
        connect(playback, &MediaPlayback::loaded, this, &KnowledgeMediaPlayer::loaded);
        connect(playback, &MediaPlayback::failed, this, &KnowledgeMediaPlayer::failed);
        connect(playback, &MediaPlayback::stateChanged, this, [this](MediaPlaybackState state) {
            const bool playing = state == MediaPlaybackState::playing;
            if (playing == _playing)
                return;
            _playing = playing;
            Q_EMIT playingChanged(playing);
        });
        connect(playback, &MediaPlayback::positionChanged, this, [this](qint64 ms) {
            _position = ms;
            Q_EMIT positionChanged(ms);
        });
        connect(playback, &MediaPlayback::durationChanged, this, &KnowledgeMediaPlayer::durationChanged);
        connect(playback, &MediaPlayback::ended, this, &KnowledgeMediaPlayer::ended);
        connect(playback, &MediaPlayback::frameChanged, this, [this](const QImage& frame) {
            _frame = frame;
            Q_EMIT frameChanged();
        });
    }

    const bool _video;
    MediaPlaybackPtr _playback; // made once the backend has started
    QUrl _source;
    std::optional<qint64> _seekWhenMade;
    QImage _frame;
    qint64 _position = 0;
    bool _starting = false;
    bool _playWhenMade = false;
    bool _playing = false;
};

} // namespace

void KnowledgeMediaPlayerDeleter::operator()(KnowledgeMediaPlayer* player) const
{
    if (!player)
        return;
    QObject::disconnect(player, nullptr, nullptr, nullptr);
    player->deleteLater();
}

KnowledgeMediaPlayers systemKnowledgeMediaPlayers()
{
    return [](bool video) { return KnowledgeMediaPlayerPtr(new SystemKnowledgePlayer(video)); };
}

} // namespace tolvik

#include "widgets/knowledge/knowledge_media_player.h"

#include "widgets/chat_media/media_playback.h"

namespace tolvik {

namespace {

class SystemKnowledgePlayer final : public KnowledgeMediaPlayer
{
public:
    explicit SystemKnowledgePlayer(bool video)
        : _playback(MediaPlayback::create(video ? MediaPlaybackKind::video : MediaPlaybackKind::audio))
    {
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

    void setSource(const QUrl& source) override { _playback->setSource(source); }
    void play() override { _playback->play(); }
    void pause() override { _playback->pause(); }
    void seek(qint64 ms) override
    {
        _position = ms;
        _playback->setPosition(ms);
    }
    bool isLoaded() const override { return _playback->isLoaded(); }
    bool isPlaying() const override { return _playback->isPlaying(); }
    qint64 position() const override { return _position; }
    qint64 duration() const override { return _playback->duration(); }
    QImage frame() const override { return _frame; }

private:
    MediaPlaybackPtr _playback;
    QImage _frame;
    qint64 _position = 0;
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

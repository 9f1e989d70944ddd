#pragma once

#include "models/knowledge/knowledge_item.h"
#include "utils/time/instant.h"
#include "widgets/knowledge/knowledge_media_player.h"
#include "widgets/knowledge/knowledge_picture.h"

#include <QWidget>

#include <optional>

class QLabel;
class QSlider;

namespace tolvik {

// Whether an episode's link is played in place: an audio file's ending or marker (case ignored,
// a query allowed after ".mp3" and ".m4a"), or one of the podcast hosts' delivery addresses.
bool isKnowledgeAudioUrl(const std::optional<QString>& url);
// "59:07" under an hour, "1h 5m" from an hour on.
QString podcastDurationText(qint64 ms);
// The slider's value for a position: position over duration in 0..1, 0 under a millisecond.
double knowledgeSliderValue(qint64 positionMs, qint64 durationMs);

// A podcast episode's card body: the artwork with a play button, show, title, length and age,
// and, once played, a position slider. An audio link plays in place; any other link is asked
// to open in the in-app viewer (openRequested).
class InlinePodcastPlayer final : public QWidget
{
    Q_OBJECT

public:
    InlinePodcastPlayer(KnowledgeItem item, Instant now, KnowledgeMediaPlayers players, KnowledgeImageLoader images,
                        QWidget* parent = nullptr);
    ~InlinePodcastPlayer() override;

    const KnowledgeItem& item() const { return _item; }
    bool isPlaying() const { return _playing; }
    bool isLoading() const { return _loading; }
    qint64 position() const { return _position; }
    qint64 duration() const { return _duration; }
    bool sliderShown() const;
    QString positionText() const;
    QString totalText() const;
    KnowledgeMediaPlayer* audioPlayer() const { return _player.get(); }
    QWidget* artwork() const { return _artwork; }

    // A tap on the artwork.
    void togglePlay();
    // The slider dragged to `value` (0..1).
    void seekTo(double value);

Q_SIGNALS:
    void openRequested(const tolvik::KnowledgeItem& item);

private:
    void play();
    void refresh();

    KnowledgeItem _item;
    KnowledgeMediaPlayers _players;
    KnowledgeMediaPlayerPtr _player;
    QWidget* _artwork = nullptr;
    QWidget* _sliderRow = nullptr;
    QLabel* _positionLabel = nullptr;
    QLabel* _totalLabel = nullptr;
    QSlider* _slider = nullptr;
    qint64 _position = 0;
    qint64 _duration = 0;
    bool _playing = false;
    bool _loading = false;
    bool _sourceFailed = false;
};

} // namespace tolvik

#include "widgets/knowledge/inline_podcast_player.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/display/clamped_text.h"
#include "widgets/knowledge/knowledge_glyphs.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/glyph_icon.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace tolvik {

namespace {

constexpr int kSliderSteps = 1000;

// Where podcast hosts and measurement services deliver episodes from.
constexpr std::array<const char*, 6> kPodcastAudioHosts{
    "dts.podtrac.com", "podtrac.com/pts/redirect", "traffic.libsyn.com", "traffic.megaphone.fm",
    "feeds.soundcloud.com", "feeds.acast.com",
};

// The play layer over the artwork: 40 % dark with a spinner, a pause or a play mark.
class PodcastPlayLayer final : public QWidget
{
public:
    explicit PodcastPlayLayer(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("podcastPlayLayer"));
        _spinner = new AppSpinner(AppSpinnerSize::lg, this);
        _spinner->setColor(QColor(Qt::white));
        _spinner->hide();
    }
    void show(bool loading, bool playing)
    {
        _playing = playing;
        _spinner->setVisible(loading);
        _loading = loading;
        update();
    }
    char32_t glyph() const { return _loading ? 0 : _playing ? knowledge_glyphs::kPause : knowledge_glyphs::kPlay; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const QSize hint = _spinner->sizeHint();
        _spinner->setGeometry(QRect(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint));
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        const double radius = currentTokens().radii.medium;
        box.addRoundedRect(QRectF(rect()), radius, radius);
        painter.fillPath(box, QColor(0, 0, 0, 102));
        if (const char32_t mark = glyph())
            paintAppGlyph(painter, QRectF(rect()), mark, 28, Qt::white);
    }

private:
    AppSpinner* _spinner = nullptr;
    bool _loading = false;
    bool _playing = false;
};

// The 72 by 72 artwork; a tap on it plays or opens.
class PodcastArtwork final : public QWidget
{
public:
    PodcastArtwork(const KnowledgeItem& item, KnowledgeImageLoader images, std::function<void()> tapped)
        : _tapped(std::move(tapped))
    {
        setObjectName(QStringLiteral("podcastArtwork"));
        setFixedSize(72, 72);
        setCursor(Qt::PointingHandCursor);
        auto* picture = new KnowledgePicture(
            item.imageUrl, std::move(images),
            {.glyph = knowledge_glyphs::kPodcast, .glyphSize = 28, .radius = currentTokens().radii.medium}, this);
        picture->setGeometry(rect());
        if (item.url && !item.url->isEmpty()) {
            layer = new PodcastPlayLayer(this);
            layer->setGeometry(rect());
        }
    }
    PodcastPlayLayer* layer = nullptr;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _tapped();
    }

private:
    std::function<void()> _tapped;
};

std::function<QFont()> podcastFont(double size, int weight)
{
    return [size, weight] { return AppleTypography::role(weight, size).toFont(); };
}

} // namespace

bool isKnowledgeAudioUrl(const std::optional<QString>& url)
{
    if (!url)
        return false;
    const QString link = url->toLower();
    for (const char* ending : {".mp3", ".m4a", ".wav", ".aac", ".ogg"})
        if (link.endsWith(QLatin1String(ending)))
            return true;
    for (const char* marker : {".mp3?", ".m4a?", "audio", "enclosure"})
        if (link.contains(QLatin1String(marker)))
            return true;
    for (const char* host : kPodcastAudioHosts)
        if (link.contains(QLatin1String(host)))
            return true;
    return false;
}

QString podcastDurationText(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds % 3600 / 60;
    if (hours > 0)
        return QStringLiteral("%1h %2m").arg(hours).arg(minutes);
    return QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

double knowledgeSliderValue(qint64 positionMs, qint64 durationMs)
{
    if (durationMs < 1)
        return 0;
    return std::clamp(double(positionMs) / double(durationMs), 0.0, 1.0);
}

InlinePodcastPlayer::InlinePodcastPlayer(KnowledgeItem item, Instant now, KnowledgeMediaPlayers players,
                                         KnowledgeImageLoader images, QWidget* parent)
    : QWidget(parent), _item(std::move(item)), _players(std::move(players))
{
    setObjectName(QStringLiteral("inlinePodcastPlayer"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    _artwork = new PodcastArtwork(_item, std::move(images), [this] { togglePlay(); });
    row->addWidget(_artwork, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    if (_item.sourceName && !_item.sourceName->isEmpty()) {
        auto* show = new ClampedText(*_item.sourceName, podcastFont(AppFontSizes::caption(), AppleTypography::semibold()),
                                     [] { return currentTokens().colors.mePrimary; }, 1, this);
        show->setObjectName(QStringLiteral("podcastShow"));
        texts->addWidget(show);
    }
    auto* title = new ClampedText(_item.title, podcastFont(AppFontSizes::subhead(), AppleTypography::semibold()),
                                  [] { return currentTokens().colors.label; }, 2, this);
    title->setObjectName(QStringLiteral("podcastTitle"));
    texts->addWidget(title);
    QString meta = _item.duration.value_or(QString());
    if (const QString age = _item.timeAgo(now); !age.isEmpty())
        meta += (meta.isEmpty() ? QString() : QStringLiteral(" \u00b7 ")) + age;
    if (!meta.isEmpty()) {
        auto* metaRow = new QHBoxLayout;
        metaRow->setSpacing(4);
        if (_item.duration) {
            auto* clock = new AppFilledIcon(knowledge_glyphs::kClock, false, 12, currentTokens().colors.secondaryLabel, this);
            metaRow->addWidget(clock);
        }
        auto* metaText = new ThemedLabel(meta, podcastFont(AppFontSizes::caption(), AppleTypography::regular()),
                                         [] { return currentTokens().colors.secondaryLabel; }, this);
        metaText->setObjectName(QStringLiteral("podcastMeta"));
        metaRow->addWidget(metaText);
        metaRow->addStretch(1);
        texts->addLayout(metaRow);
    }
    texts->addStretch(1);
    row->addLayout(texts, 1);
    column->addLayout(row);

    _sliderRow = new QWidget(this);
    _sliderRow->setObjectName(QStringLiteral("podcastSliderRow"));
    auto* sliderLine = new QHBoxLayout(_sliderRow);
    sliderLine->setContentsMargins(0, 8, 0, 0);
    sliderLine->setSpacing(8);
    const auto mutedSmall = podcastFont(10, AppleTypography::regular());
    const auto muted = [] { return currentTokens().colors.secondaryLabel; };
    _positionLabel = new ThemedLabel(QString(), mutedSmall, muted, _sliderRow);
    _slider = new QSlider(Qt::Horizontal, _sliderRow);
    _slider->setObjectName(QStringLiteral("podcastSlider"));
    _slider->setRange(0, kSliderSteps);
    _totalLabel = new ThemedLabel(QString(), mutedSmall, muted, _sliderRow);
    sliderLine->addWidget(_positionLabel);
    sliderLine->addWidget(_slider, 1);
    sliderLine->addWidget(_totalLabel);
    connect(_slider, &QSlider::sliderMoved, this, [this](int value) { seekTo(double(value) / kSliderSteps); });
    column->addWidget(_sliderRow);
    refresh();
}

InlinePodcastPlayer::~InlinePodcastPlayer() = default;

bool InlinePodcastPlayer::sliderShown() const
{
    return _playing || _position > 0;
}

QString InlinePodcastPlayer::positionText() const
{
    return podcastDurationText(_position);
}

QString InlinePodcastPlayer::totalText() const
{
    return _duration == 0 ? QStringLiteral("--:--") : podcastDurationText(_duration);
}

void InlinePodcastPlayer::togglePlay()
{
    if (!isKnowledgeAudioUrl(_item.url)) {
        if (_item.url && !_item.url->isEmpty())
            Q_EMIT openRequested(_item);
        return;
    }
    if (_playing) {
        if (_player)
            _player->pause();
        return;
    }
    play();
}

void InlinePodcastPlayer::play()
{
    if (!_item.url || _item.url->isEmpty() || !_players)
        return;
    _loading = true;
    if (!_player) {
        _player = _players(false);
        if (!_player) {
            _loading = false;
            refresh();
            return;
        }
        KnowledgeMediaPlayer* player = _player.get();
        connect(player, &KnowledgeMediaPlayer::positionChanged, this, [this](qint64 ms) {
            _position = ms;
            refresh();
        });
        connect(player, &KnowledgeMediaPlayer::durationChanged, this, [this](qint64 ms) {
            _duration = ms;
            refresh();
        });
        connect(player, &KnowledgeMediaPlayer::ended, this, [this] {
            _playing = false;
            _position = 0;
            refresh();
        });
        connect(player, &KnowledgeMediaPlayer::playingChanged, this, [this](bool playing) {
            _playing = playing;
            if (playing)
                _loading = false;
            refresh();
        });
        connect(player, &KnowledgeMediaPlayer::failed, this, [this](const QString&) {
            // Nothing is said: the play mark comes back and a later tap only asks to resume.
            _sourceFailed = true;
            _loading = false;
            refresh();
        });
        player->setSource(QUrl(*_item.url));
    }
    _player->play();
    if (_sourceFailed)
        _loading = false;
    refresh();
}

void InlinePodcastPlayer::seekTo(double value)
{
    if (!_player)
        return;
    // Whole milliseconds, the fraction cut off.
    const auto target = static_cast<qint64>(std::clamp(value, 0.0, 1.0) * double(_duration));
    _player->seek(target);
}

void InlinePodcastPlayer::refresh()
{
    if (auto* artwork = static_cast<PodcastArtwork*>(_artwork); artwork->layer)
        artwork->layer->show(_loading, _playing);
    _sliderRow->setVisible(sliderShown());
    _positionLabel->setText(positionText());
    _totalLabel->setText(totalText());
    if (!_slider->isSliderDown()) {
        const QSignalBlocker quiet(_slider);
        _slider->setValue(int(std::lround(knowledgeSliderValue(_position, _duration) * kSliderSteps)));
    }
}

} // namespace tolvik

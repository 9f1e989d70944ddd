#include "galleries/knowledge/knowledge_media_gallery.h"

#include "services/knowledge/knowledge_sources.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "widgets/knowledge/book_detail_sheet.h"
#include "widgets/knowledge/in_app_content_viewer.h"
#include "widgets/knowledge/inline_podcast_player.h"
#include "widgets/knowledge/inline_video_player.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QImage knowledgeGalleryPicture(const QString& url, int width)
{
    const uint seed = qHash(url);
    const int w = std::max(160, width);
    QImage image(w, w * 9 / 16, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient fill(0, 0, image.width(), image.height());
    fill.setColorAt(0, QColor::fromHsv(int(seed % 360), 120, 200));
    fill.setColorAt(1, QColor::fromHsv(int((seed / 7) % 360), 160, 110));
    painter.fillRect(image.rect(), fill);
    painter.setPen(QColor(255, 255, 255, 90));
    for (int x = -image.height(); x < image.width(); x += 24)
        painter.drawLine(x, image.height(), x + image.height(), 0);
    return image;
}

// Opens on the next report and plays a painted frame from 1:01 of 1:02:05.
class KnowledgeGalleryPlayer final : public KnowledgeMediaPlayer
{
public:
    explicit KnowledgeGalleryPlayer(bool video) : _video(video) {}
    void setSource(const QUrl& source) override
    {
        _frame = _video ? knowledgeGalleryPicture(source.toString(), 640) : QImage();
        _loaded = true;
        Q_EMIT durationChanged(duration());
        Q_EMIT loaded();
    }
    void play() override
    {
        _playing = true;
        Q_EMIT playingChanged(true);
        Q_EMIT positionChanged(_position);
    }
    void pause() override
    {
        _playing = false;
        Q_EMIT playingChanged(false);
    }
    void seek(qint64 ms) override
    {
        _position = ms;
        Q_EMIT positionChanged(ms);
    }
    bool isLoaded() const override { return _loaded; }
    bool isPlaying() const override { return _playing; }
    qint64 position() const override { return _position; }
    qint64 duration() const override { return 3725000; }
    QImage frame() const override { return _frame; }

private:
    bool _video;
    bool _loaded = false;
    bool _playing = false;
    qint64 _position = 61000;
    QImage _frame;
};

KnowledgeItem knowledgeGalleryEpisode(const QString& id, const QString& url)
{
    KnowledgeItem item;
    item.id = id;
    item.type = KnowledgeContentType::podcasts;
    item.title = QStringLiteral("Shipping calmly: release days without the drama");
    item.sourceName = QStringLiteral("Build Talk");
    item.duration = QStringLiteral("30 min");
    item.imageUrl = QStringLiteral("https://pods.example/") + id + QStringLiteral(".jpg");
    item.url = url;
    item.publishedAt = Instant::fromSeconds(1798617600 - 3 * 86400);
    return item;
}

constexpr qint64 kGalleryNow = 1798617600; // 2026-12-30T08:00:00Z

} // namespace

KnowledgeCardMedia knowledgeGalleryMedia()
{
    KnowledgeCardMedia media;
    media.images = [](QString url, int width) -> QCoro::Task<QImage> { co_return knowledgeGalleryPicture(url, width); };
    media.players = [](bool video) { return KnowledgeMediaPlayerPtr(new KnowledgeGalleryPlayer(video)); };
    media.streamFor = [](QString id) -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("https://media.example/") + id + QStringLiteral("-720.mp4");
    };
    return media;
}

KnowledgeViewerGallery::KnowledgeViewerGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("knowledgeViewerGallery"));
    resize(900, 620);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 0);
    row->setSpacing(16);
    KnowledgeItem article = knowledge_sources::fallbackArticles(Instant::fromSeconds(kGalleryNow)).value(0);
    article.url = QStringLiteral("https://dev.to/maya/how-to-build-better-habits-that-actually-stick");
    row->addWidget(new InAppContentViewer(article, nullptr, this, this));
    KnowledgeItem refused = article;
    refused.title = QStringLiteral("An address of another kind");
    refused.url = QStringLiteral("ftp://x");
    row->addWidget(new InAppContentViewer(refused, nullptr, this, this));
}

KnowledgeBookSheetGallery::KnowledgeBookSheetGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("knowledgeBookSheetGallery"));
    resize(860, 560);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 0);
    row->setSpacing(16);
    KnowledgeItem free = knowledge_sources::fallbackBooks(QStringLiteral("https://archive.org")).value(0);
    free.imageUrl = QStringLiteral("https://covers.example/free.jpg");
    free.readTime = QStringLiteral("240 pages");
    free.tags = {QStringLiteral("readable"), QStringLiteral("Habits"), QStringLiteral("Self-help"),
                 QStringLiteral("Psychology"), QStringLiteral("Work"), QStringLiteral("Focus"),
                 QStringLiteral("Sleep")};
    free.description = QStringLiteral(
        "A plain guide to the small routines that hold up a working life: how they form, why most of them fade "
        "within a month, and the few changes to a day that make one stay.");
    const KnowledgeCardMedia media = knowledgeGalleryMedia();
    row->addWidget(new BookDetailSheet(free, media.images, this, this), 1);
    KnowledgeItem preview;
    preview.id = QStringLiteral("book_gb_gb1");
    preview.type = KnowledgeContentType::books;
    preview.title = QStringLiteral("The Focused Week");
    preview.author = QStringLiteral("Lee Park");
    preview.url = QStringLiteral("https://books.google.com/books?id=gb1");
    preview.tags = {QStringLiteral("preview")};
    row->addWidget(new BookDetailSheet(preview, {}, this, this), 1);
}

struct KnowledgePlayersGallery::Parts
{
    Completer<std::optional<QString>> never; // the loading poster's stream never comes
};

KnowledgePlayersGallery::KnowledgePlayersGallery(QWidget* parent)
    : QWidget(parent), _parts(std::make_unique<Parts>())
{
    setObjectName(QStringLiteral("knowledgePlayersGallery"));
    resize(1000, 760);
    const Instant now = Instant::fromSeconds(kGalleryNow);
    const KnowledgeCardMedia media = knowledgeGalleryMedia();
    const KnowledgeItems videos =
        knowledge_sources::fallbackVideos(now, QStringLiteral("https://www.youtube.com"), QStringLiteral("https://i.ytimg.com"));
    auto* grid = new QVBoxLayout(this);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setSpacing(16);
    auto* videoRow = new QHBoxLayout;
    videoRow->setSpacing(16);
    const auto videoPlayer = [&](KnowledgeItem item, InlineVideoDeps deps) {
        auto* player = new InlineVideoPlayer(std::move(item), now, std::move(deps), this);
        videoRow->addWidget(player, 1, Qt::AlignTop);
        return player;
    };
    const InlineVideoDeps deps{media.streamFor, media.players, media.images, media.videoImageHost};
    videoPlayer(videos.value(0), deps);
    InlineVideoDeps waiting = deps;
    Completer<std::optional<QString>> never = _parts->never;
    waiting.streamFor = [never](QString) { return never.task(); };
    videoPlayer(videos.value(1), waiting)->tapPoster();
    KnowledgeItem noId = videos.value(2);
    noId.url = QStringLiteral("https://example.com/talks/focus");
    videoPlayer(noId, deps)->tapPoster();
    InlineVideoPlayer* playing = videoPlayer(videos.value(3), deps);
    playing->tapPoster();
    grid->addLayout(videoRow);

    auto* podcastRow = new QHBoxLayout;
    podcastRow->setSpacing(16);
    podcastRow->addWidget(new InlinePodcastPlayer(knowledgeGalleryEpisode(QStringLiteral("podcast_1"),
                                                                          QStringLiteral("https://pods.example/1.mp3")),
                                                  now, media.players, media.images, this),
                          1, Qt::AlignTop);
    auto* sounding = new InlinePodcastPlayer(
        knowledgeGalleryEpisode(QStringLiteral("podcast_2"), QStringLiteral("https://pods.example/2.mp3")), now,
        media.players, media.images, this);
    sounding->togglePlay();
    podcastRow->addWidget(sounding, 1, Qt::AlignTop);
    KnowledgeItem bare = knowledgeGalleryEpisode(QStringLiteral("podcast_3"), QString());
    bare.url.reset();
    bare.imageUrl.reset();
    podcastRow->addWidget(new InlinePodcastPlayer(bare, now, media.players, media.images, this), 1, Qt::AlignTop);
    grid->addLayout(podcastRow);
    grid->addStretch(1);
}

KnowledgePlayersGallery::~KnowledgePlayersGallery() = default;

} // namespace tolvik

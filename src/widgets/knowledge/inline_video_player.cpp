#include "widgets/knowledge/inline_video_player.h"

#include "core/text/link_recognition.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/completer.h"
#include "utils/async/spawn.h"
#include "widgets/display/clamped_text.h"
#include "widgets/knowledge/inline_podcast_player.h"
#include "widgets/knowledge/knowledge_glyphs.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

namespace tolvik {

namespace {

constexpr int kVideoSliderSteps = 1000;
constexpr int kControlsHideMs = 3000;
constexpr double kCentreButton = 56;

void paintVideoBadge(QPainter& painter, const QRect& area, const QString& text)
{
    QFont font = AppleTypography::role(AppleTypography::semibold(), AppFontSizes::micro()).toFont();
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const QRectF badge(area.right() - 8 - metrics.horizontalAdvance(text) - 12, area.bottom() - 8 - metrics.height() - 4,
                       metrics.horizontalAdvance(text) + 12, metrics.height() + 4);
    QPainterPath path;
    path.addRoundedRect(badge, 4, 4);
    painter.fillPath(path, QColor(0, 0, 0, 190));
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, text);
}

void paintDarkCircle(QPainter& painter, const QPointF& centre, double diameter)
{
    QPainterPath circle;
    circle.addEllipse(centre, diameter / 2, diameter / 2);
    painter.fillPath(circle, QColor(0, 0, 0, 150));
}

// The poster's marks over the picture: a spinner, "Tap to retry" or the play mark, and the
// duration badge.
class VideoPosterMarks final : public QWidget
{
public:
    VideoPosterMarks(InlineVideoPlayer& player, QWidget* parent) : QWidget(parent), _player(player)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        _spinner = new AppSpinner(AppSpinnerSize::lg, this);
        _spinner->setColor(QColor(Qt::white));
        _spinner->hide();
    }
    void follow()
    {
        _spinner->setVisible(_player.isLoading());
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const QSize hint = _spinner->sizeHint();
        _spinner->setGeometry(QRect(rect().center() - QPoint(hint.width() / 2, hint.height() / 2), hint));
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        if (_player.isLoading()) {
            paintDarkCircle(painter, centre, 52);
            return;
        }
        if (_player.hasFailed()) {
            const QString text = QStringLiteral("Tap to retry");
            QFont font = AppleTypography::role(AppleTypography::medium(), AppFontSizes::caption()).toFont();
            painter.setFont(font);
            const QFontMetrics metrics(font);
            const QRectF box(centre.x() - metrics.horizontalAdvance(text) / 2.0 - 12, centre.y() - metrics.height() / 2.0 - 6,
                             metrics.horizontalAdvance(text) + 24, metrics.height() + 12);
            QPainterPath path;
            path.addRoundedRect(box, 8, 8);
            painter.fillPath(path, QColor(0, 0, 0, 170));
            painter.setPen(Qt::white);
            painter.drawText(box, Qt::AlignCenter, text);
            return;
        }
        paintDarkCircle(painter, centre, 56);
        paintAppGlyph(painter, QRectF(centre.x() - 28, centre.y() - 28, 56, 56), knowledge_glyphs::kPlay, 26, Qt::white);
        if (const auto& duration = _player.item().duration; duration && !duration->isEmpty())
            paintVideoBadge(painter, rect(), *duration);
    }

private:
    InlineVideoPlayer& _player;
    AppSpinner* _spinner = nullptr;
};

class VideoPoster final : public QWidget
{
public:
    VideoPoster(InlineVideoPlayer& player, std::optional<QString> thumbnail, KnowledgeImageLoader images)
        : _player(player)
    {
        setObjectName(QStringLiteral("videoPoster"));
        setCursor(Qt::PointingHandCursor);
        _picture = new KnowledgePicture(std::move(thumbnail), std::move(images),
                                        {.glyph = knowledge_glyphs::kVideo,
                                         .glyphSize = 36,
                                         .radius = 0,
                                         .fill = QColor(18, 18, 20),
                                         .glyphInk = QColor(255, 255, 255, 150)},
                                        this);
        marks = new VideoPosterMarks(player, this);
    }
    VideoPosterMarks* marks = nullptr;

protected:
    void resizeEvent(QResizeEvent*) override
    {
        _picture->setGeometry(rect());
        marks->setGeometry(rect());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _player.tapPoster();
    }

private:
    InlineVideoPlayer& _player;
    KnowledgePicture* _picture = nullptr;
};

// The playing video at its own aspect, and the controls over it while they show.
class VideoSurface final : public QWidget
{
public:
    VideoSurface(InlineVideoPlayer& player, QSlider*& slider) : _player(player)
    {
        setObjectName(QStringLiteral("videoSurface"));
        slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(QStringLiteral("videoSlider"));
        slider->setRange(0, kVideoSliderSteps);
        _slider = slider;
    }
    QRectF centreButton() const
    {
        const QPointF centre = QRectF(rect()).center();
        return {centre.x() - kCentreButton / 2, centre.y() - kCentreButton / 2, kCentreButton, kCentreButton};
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const QFontMetrics metrics(AppleTypography::role(AppleTypography::medium(), AppFontSizes::micro()).toFont());
        const int text = metrics.horizontalAdvance(QStringLiteral("00:00:00")) + 8;
        _slider->setGeometry(12 + text, height() - 32, std::max(0, width() - 2 * (12 + text)), 24);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.fillRect(rect(), Qt::black);
        if (KnowledgeMediaPlayer* controller = _player.controller()) {
            const QImage frame = controller->frame();
            if (!frame.isNull()) {
                const QSizeF fitted = QSizeF(frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
                painter.drawImage(QRectF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2,
                                         fitted.width(), fitted.height()),
                                  frame);
            }
        }
        if (!_player.controlsVisible()) {
            if (_player.item().duration && !_player.item().duration->isEmpty())
                paintVideoBadge(painter, rect(), _player.positionText());
            return;
        }
        painter.fillRect(rect(), QColor(0, 0, 0, 77));
        const QRectF button = centreButton();
        paintDarkCircle(painter, button.center(), kCentreButton);
        paintAppGlyph(painter, button, _player.isPlaying() ? knowledge_glyphs::kPause : knowledge_glyphs::kPlay, 26,
                      Qt::white);
        QLinearGradient shade(0, height() - 48, 0, height());
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 170));
        painter.fillRect(QRectF(0, height() - 48, width(), 48), shade);
        painter.setFont(AppleTypography::role(AppleTypography::medium(), AppFontSizes::micro()).toFont());
        painter.setPen(Qt::white);
        const QRectF line(12, height() - 32, width() - 24, 24);
        painter.drawText(line, Qt::AlignVCenter | Qt::AlignLeft, _player.positionText());
        painter.drawText(line, Qt::AlignVCenter | Qt::AlignRight, _player.totalText());
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        if (_player.controlsVisible() && centreButton().contains(event->position()))
            _player.togglePlayPause();
        else
            _player.toggleControls();
    }

private:
    InlineVideoPlayer& _player;
    QSlider* _slider = nullptr;
};

// The 16:9 frame: the poster or the surface fills it.
class VideoFrame final : public QWidget
{
public:
    VideoFrame() { setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width * 9 / 16; }
    QSize sizeHint() const override { return {480, 270}; }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            child->setGeometry(rect());
    }
};

std::function<QFont()> videoFont(double size, int weight)
{
    return [size, weight] { return AppleTypography::role(weight, size).toFont(); };
}

} // namespace

QString videoDurationText(qint64 ms)
{
    const qint64 seconds = std::max<qint64>(0, ms) / 1000;
    const qint64 hours = seconds / 3600;
    const QString minutesSeconds = QStringLiteral("%1:%2")
                                       .arg(seconds % 3600 / 60, 2, 10, QLatin1Char('0'))
                                       .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QString::number(hours) + QLatin1Char(':') + minutesSeconds : minutesSeconds;
}

std::optional<QString> videoThumbnailUrl(const KnowledgeItem& item, const QString& imageHost)
{
    if (item.imageUrl && !item.imageUrl->isEmpty())
        return item.imageUrl;
    if (const std::optional<QString> id = youtubeVideoId(item.url.value_or(QString())); id && !imageHost.isEmpty())
        return imageHost + QStringLiteral("/vi/") + *id + QStringLiteral("/hqdefault.jpg");
    return std::nullopt;
}

InlineVideoPlayer::InlineVideoPlayer(KnowledgeItem item, Instant now, InlineVideoDeps deps, QWidget* parent)
    : QWidget(parent), _item(std::move(item)), _deps(std::move(deps))
{
    setObjectName(QStringLiteral("inlineVideoPlayer"));
    _hideTimer.setSingleShot(true);
    _hideTimer.setInterval(kControlsHideMs);
    connect(&_hideTimer, &QTimer::timeout, this, [this] {
        if (_playing) {
            _controlsVisible = false;
            refresh();
        }
    });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(6);
    auto* frame = new VideoFrame;
    _frame = frame;
    auto* poster = new VideoPoster(*this, videoThumbnailUrl(_item, _deps.imageHost), _deps.images);
    poster->setParent(frame);
    _poster = poster;
    auto* surface = new VideoSurface(*this, _slider);
    surface->setParent(frame);
    surface->hide();
    _surface = surface;
    connect(_slider, &QSlider::sliderMoved, this, [this](int value) { seekTo(double(value) / kVideoSliderSteps); });
    column->addWidget(frame);

    auto* title = new ClampedText(_item.title, videoFont(AppFontSizes::subhead(), AppleTypography::semibold()),
                                  [] { return currentTokens().colors.label; }, 2, this);
    title->setObjectName(QStringLiteral("videoTitle"));
    title->setContentsMargins(16, 4, 16, 0);
    column->addWidget(title);
    QString meta = _item.author.value_or(QString());
    if (const QString age = _item.timeAgo(now); !age.isEmpty())
        meta += QStringLiteral(" \u00b7 ") + age;
    auto* metaLine = new ClampedText(meta, videoFont(AppFontSizes::caption(), AppleTypography::regular()),
                                     [] { return currentTokens().colors.secondaryLabel; }, 1, this);
    metaLine->setObjectName(QStringLiteral("videoMeta"));
    metaLine->setContentsMargins(16, 0, 16, 0);
    column->addWidget(metaLine);
    refresh();
}

InlineVideoPlayer::~InlineVideoPlayer()
{
    if (_controller)
        disconnect(_controller.get(), nullptr, this, nullptr);
}

int InlineVideoPlayer::heightForWidth(int width) const
{
    return layout() ? layout()->totalHeightForWidth(width) : width * 9 / 16;
}

QString InlineVideoPlayer::positionText() const
{
    return videoDurationText(_controller ? _controller->position() : 0);
}

QString InlineVideoPlayer::totalText() const
{
    return videoDurationText(_controller ? _controller->duration() : 0);
}

void InlineVideoPlayer::tapPoster()
{
    if (_failed)
        _failed = false;
    spawn(startPlayback(), "starting a feed video");
}

QCoro::Task<void> InlineVideoPlayer::startPlayback()
{
    if (_loading || _controller)
        co_return;
    _loading = true;
    refresh();
    const std::optional<QString> videoId = youtubeVideoId(_item.url.value_or(QString()));
    if (!videoId) {
        _failed = true;
        _loading = false;
        refresh();
        co_return;
    }
    QPointer<InlineVideoPlayer> self(this);
    KnowledgeMediaPlayerPtr controller;
    try {
        std::optional<QString> address;
        if (_deps.streamFor) {
            QCoro::Task<std::optional<QString>> resolving = _deps.streamFor(*videoId);
            address = co_await std::move(resolving);
        }
        if (!self)
            co_return;
        if (!address || address->isEmpty())
            throw std::runtime_error("No stream URL");
        controller = _deps.players ? _deps.players(true) : nullptr;
        if (!controller)
            throw std::runtime_error("No player");
        // Only the controller's own connections hold the completer: a controller that goes
        // before it answers ends the wait as broken.
        QCoro::Task<bool> waiting = [&controller] {
            Completer<bool> opened;
            KnowledgeMediaPlayer* player = controller.get();
            connect(player, &KnowledgeMediaPlayer::loaded, player, [opened]() mutable { opened.complete(true); });
            connect(player, &KnowledgeMediaPlayer::failed, player,
                    [opened](const QString&) mutable { opened.complete(false); });
            return opened.task();
        }();
        controller->setSource(QUrl(*address));
        const bool ok = co_await std::move(waiting);
        if (!self)
            co_return; // the controller goes with this frame
        disconnect(controller.get(), &KnowledgeMediaPlayer::loaded, nullptr, nullptr);
        disconnect(controller.get(), &KnowledgeMediaPlayer::failed, nullptr, nullptr);
        if (!ok)
            throw std::runtime_error("The stream cannot be opened");
        KnowledgeMediaPlayer* player = controller.get();
        connect(player, &KnowledgeMediaPlayer::positionChanged, this, &InlineVideoPlayer::onUpdate);
        connect(player, &KnowledgeMediaPlayer::durationChanged, this, &InlineVideoPlayer::onUpdate);
        connect(player, &KnowledgeMediaPlayer::frameChanged, this, &InlineVideoPlayer::onUpdate);
        connect(player, &KnowledgeMediaPlayer::ended, this, &InlineVideoPlayer::onUpdate);
        connect(player, &KnowledgeMediaPlayer::failed, this, [this](const QString&) {
            // Shown by the poster only if the player goes; the player stays on screen.
            _failed = true;
            refresh();
        });
        player->play();
        _controller = std::move(controller);
        _loading = false;
        _playing = true;
        showControlsForAWhile();
    } catch (const std::exception&) {
        if (!self)
            co_return;
        _failed = true;
        _loading = false;
        refresh();
    }
}

void InlineVideoPlayer::onUpdate()
{
    if (!_controller)
        return;
    const qint64 duration = _controller->duration();
    if (duration > 0 && _controller->position() >= duration) {
        _playing = false;
        _controlsVisible = true;
        _hideTimer.stop();
    }
    refresh();
}

void InlineVideoPlayer::togglePlayPause()
{
    if (!_controller)
        return;
    if (_controller->isPlaying()) {
        _controller->pause();
        _playing = false;
        _controlsVisible = true;
        _hideTimer.stop();
        refresh();
        return;
    }
    const qint64 duration = _controller->duration();
    if (duration > 0 && _controller->position() >= duration)
        _controller->seek(0);
    _controller->play();
    _playing = true;
    showControlsForAWhile();
}

void InlineVideoPlayer::toggleControls()
{
    _controlsVisible = !_controlsVisible;
    if (_controlsVisible && _playing)
        _hideTimer.start();
    else
        _hideTimer.stop();
    refresh();
}

void InlineVideoPlayer::showControlsForAWhile()
{
    _controlsVisible = true;
    _hideTimer.start();
    refresh();
}

void InlineVideoPlayer::seekTo(double value)
{
    if (!_controller)
        return;
    // To the nearest whole millisecond.
    _controller->seek(std::llround(std::clamp(value, 0.0, 1.0) * double(_controller->duration())));
}

void InlineVideoPlayer::refresh()
{
    _poster->setVisible(posterShown());
    _surface->setVisible(!posterShown());
    static_cast<VideoPoster*>(_poster)->marks->follow();
    _slider->setVisible(_controlsVisible && _controller);
    if (_controller && !_slider->isSliderDown()) {
        const QSignalBlocker quiet(_slider);
        _slider->setValue(int(std::lround(knowledgeSliderValue(_controller->position(), _controller->duration()) *
                                          kVideoSliderSteps)));
    }
    _surface->update();
    Q_EMIT stateChanged();
}

} // namespace tolvik

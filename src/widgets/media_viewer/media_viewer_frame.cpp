#include "widgets/media_viewer/media_viewer_frame.h"

#include "core/layout/chat_transcript_spacing.h"
#include "core/theme/apple_typography.h"
#include "widgets/chat_media/chat_image_load.h"
#include "widgets/people/person_avatar.h"
#include "widgets/ui/text/glyph_label.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <cmath>

namespace tolvik {

namespace {

// The viewer is always dark, whatever the window's theme.
const QColor kViewerFrameBarColor(0x0F, 0x0F, 0x10);
const QColor kViewerFrameTileFill(0x20, 0x2C, 0x33);
const QColor kViewerFrameSelected(0x0A, 0x84, 0xFF);
constexpr char32_t kViewerBarReactGlyph = 0xE164;    // face-slightly-smiling
constexpr char32_t kViewerBarReplyGlyph = 0xE22A;    // reply
constexpr char32_t kViewerBarStarGlyph = 0xE176;     // star
constexpr char32_t kViewerBarForwardGlyph = 0xE229;  // forward
constexpr char32_t kViewerBarDownloadGlyph = 0xE0B2; // download
constexpr char32_t kViewerBarShareGlyph = 0xE156;    // share-2
constexpr char32_t kViewerBarEditGlyph = 0xE1F9;     // pencil
constexpr char32_t kViewerBarDeleteGlyph = 0xE18D;   // trash-2
constexpr char32_t kViewerBarInfoGlyph = 0xE0F9;     // info
constexpr char32_t kViewerBarCloseGlyph = 0xE1B2;    // x
constexpr int kViewerFrameWindowButtonRoom = 28;

void viewerFrameDrawImage(QPainter& painter, const QImage& image, const QRect& box, MediaImageFit fit)
{
    if (image.isNull() || box.isEmpty())
        return;
    const QSizeF size = QSizeF(image.size())
                            .scaled(box.size(), fit == MediaImageFit::cover ? Qt::KeepAspectRatioByExpanding
                                                                            : Qt::KeepAspectRatio);
    const QRectF target(box.center().x() + 1 - size.width() / 2, box.center().y() + 1 - size.height() / 2,
                        size.width(), size.height());
    painter.save();
    painter.setClipRect(box);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

} // namespace

SignedGalleryImage::SignedGalleryImage(MediaImageRequest request, const ChatMediaServices& media, QWidget* parent)
    : QWidget(parent), _request(std::move(request)), _media(media)
{
    setObjectName(QStringLiteral("signedGalleryImage"));
    ensureLoad();
}

SignedGalleryImage::~SignedGalleryImage() = default;

ChatImageLoad* SignedGalleryImage::pending() const
{
    return _pending;
}

MediaImageBuilder SignedGalleryImage::builder(ChatMediaServices media)
{
    return [media](const MediaImageRequest& request, QWidget* parent) -> QWidget* {
        return new SignedGalleryImage(request, media, parent);
    };
}

void SignedGalleryImage::setRequest(MediaImageRequest request)
{
    const bool same = request.url == _request.url && request.messageId == _request.messageId;
    _request = std::move(request);
    if (!same) {
        delete _pending;
        ensureLoad();
    }
    update();
}

void SignedGalleryImage::ensureLoad()
{
    ChatImageSource source;
    source.url = _request.url;
    source.messageId = _request.messageId;
    source.ownMessage = _request.ownMessage;
    _pending = new ChatImageLoad(source, _media, this);
    connect(_pending, &ChatImageLoad::changed, this, &SignedGalleryImage::onLoadChanged);
    onLoadChanged();
}

void SignedGalleryImage::onLoadChanged()
{
    delete _overlay;
    const ChatImageLoad::State state = _pending ? _pending->state() : ChatImageLoad::State::loading;
    if (state == ChatImageLoad::State::failed && _request.errorBuilder)
        _overlay = _request.errorBuilder(this);
    else if (state == ChatImageLoad::State::loading && _request.loadingBuilder)
        _overlay = _request.loadingBuilder(this);
    if (_overlay) {
        placeOverlay();
        _overlay->show();
    }
    update();
}

void SignedGalleryImage::placeOverlay()
{
    if (_overlay)
        _overlay->setGeometry(rect());
}

void SignedGalleryImage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeOverlay();
}

void SignedGalleryImage::paintEvent(QPaintEvent*)
{
    if (!_pending || _pending->state() != ChatImageLoad::State::loaded)
        return;
    QPainter painter(this);
    viewerFrameDrawImage(painter, _pending->image(), rect(), _request.fit);
}

QWidget* makeBrokenImageMark(QWidget* parent, int iconSize)
{
    auto* mark = new QLabel(QStringLiteral("⊘"), parent);
    mark->setObjectName(QStringLiteral("brokenImageMark"));
    mark->setAlignment(Qt::AlignCenter);
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = mark->font();
    font.setPixelSize(iconSize);
    mark->setFont(font);
    mark->setStyleSheet(QStringLiteral("color: rgba(255,255,255,138); background: transparent;"));
    return mark;
}

ThumbnailCell::ThumbnailCell(const ChatMediaItem& item, bool selected, const MediaImageBuilder& imageBuilder,
                             QWidget* parent)
    : QWidget(parent), _selected(selected), _video(item.type == ChatMediaType::video)
{
    setObjectName(QStringLiteral("thumbnailCell"));
    setFixedSize(kSide, kSide);
    setCursor(Qt::PointingHandCursor);
    if (!item.url.isEmpty() && imageBuilder) {
        MediaImageRequest request;
        request.url = item.url;
        request.messageId = item.messageId;
        request.ownMessage = item.isMine;
        request.errorBuilder = [](QWidget* p) { return makeBrokenImageMark(p, 20); };
        _picture = imageBuilder(request, this);
        if (_picture) {
            _picture->setGeometry(2, 2, kSide - 4, kSide - 4);
            _picture->setAttribute(Qt::WA_TransparentForMouseEvents);
            _picture->lower();
            // Rounded like the tile.
            QPainterPath path;
            path.addRoundedRect(QRectF(0, 0, kSide - 4, kSide - 4), 6, 6);
            _picture->setMask(QRegion(path.toFillPolygon().toPolygon()));
        }
    }
    if (_video) {
        auto* play = new QLabel(QStringLiteral("▶"), this);
        play->setObjectName(QStringLiteral("thumbnailPlay"));
        play->setAlignment(Qt::AlignCenter);
        play->setGeometry(rect());
        play->setAttribute(Qt::WA_TransparentForMouseEvents);
        play->setStyleSheet(QStringLiteral("color: white; font-size: 20px; background: transparent;"));
    }
}

void ThumbnailCell::setSelected(bool selected)
{
    if (_selected == selected)
        return;
    _selected = selected;
    update();
}

void ThumbnailCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(_selected ? QPen(kViewerFrameSelected, 2) : Qt::NoPen);
    painter.setBrush(kViewerFrameTileFill);
    painter.drawRoundedRect(box, 8, 8);
}

void ThumbnailCell::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

ThumbnailStrip::ThumbnailStrip(const QList<ChatMediaItem>& items, int currentIndex, std::function<void(int)> onSelect,
                               const MediaImageBuilder& imageBuilder, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("thumbnailStrip"));
    setAutoFillBackground(false);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    scroll->setFixedHeight(ThumbnailCell::kSide + 16);
    auto* row = new QWidget(scroll);
    auto* cells = new QHBoxLayout(row);
    cells->setContentsMargins(12, 8, 12, 8);
    cells->setSpacing(6);
    for (int i = 0; i < items.size(); ++i) {
        auto* cell = new ThumbnailCell(items[i], i == currentIndex, imageBuilder, row);
        connect(cell, &ThumbnailCell::tapped, this, [onSelect, i] {
            if (onSelect)
                onSelect(i);
        });
        cells->addWidget(cell);
        _cells.append(cell);
    }
    cells->addStretch(1);
    scroll->setWidget(row);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
}

void ThumbnailStrip::setCurrentIndex(int index)
{
    for (int i = 0; i < _cells.size(); ++i)
        _cells[i]->setSelected(i == index);
}

DesktopViewerTopBar::DesktopViewerTopBar(const QString& title, const QString& subtitle, bool starred,
                                         ViewerBarActions actions, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("viewerTopBar"));
    const int room = macOsWindowButtonsOverlap ? kViewerFrameWindowButtonRoom : 0;
    setFixedHeight(kBarHeight + room);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, room, 12, 0);
    row->setSpacing(0);

    PersonAvatarConfig avatarConfig;
    avatarConfig.name = title;
    avatarConfig.diameter = 34;
    auto* avatar = new PersonAvatar(avatarConfig, this);
    avatar->setObjectName(QStringLiteral("viewerTopBarAvatar"));
    row->addWidget(avatar);
    row->addSpacing(10);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch(1);
    _title = new QLabel(title, this);
    _title->setObjectName(QStringLiteral("viewerTopBarTitle"));
    _title->setTextFormat(Qt::PlainText);
    _title->setStyleSheet(QStringLiteral("color: white; font-size: %1px; font-weight: 600;")
                          .arg(AppleTypography::role(AppleTypography::regular(), 15).toFont().pixelSize()));
    _subtitle = new QLabel(subtitle, this);
    _subtitle->setObjectName(QStringLiteral("viewerTopBarSubtitle"));
    _subtitle->setTextFormat(Qt::PlainText);
    _subtitle->setStyleSheet(QStringLiteral("color: rgba(255,255,255,153); font-size: %1px;")
                             .arg(AppleTypography::role(AppleTypography::regular(), 12).toFont().pixelSize()));
    for (QLabel* label : {_title, _subtitle})
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    row->addSpacing(8);

    // The app's icons, as the message actions elsewhere draw them (not text symbols from a fallback font).
    struct BarButton
    {
        QString tooltip;
        char32_t glyph;
        std::function<void()> handler;
        bool tinted = false;
    };
    const QList<BarButton> buttons = {
        {QStringLiteral("React"), kViewerBarReactGlyph, actions.react},
        {starred ? QStringLiteral("Unstar") : QStringLiteral("Star"), kViewerBarStarGlyph, actions.star, starred},
        {QStringLiteral("Forward"), kViewerBarForwardGlyph, actions.forward},
        {QStringLiteral("Download"), kViewerBarDownloadGlyph, actions.download},
        {QStringLiteral("Share"), kViewerBarShareGlyph, actions.share ? actions.share : [] {}},
        {QStringLiteral("Edit"), kViewerBarEditGlyph, actions.edit},
        {QStringLiteral("Delete"), kViewerBarDeleteGlyph, actions.remove},
        {QStringLiteral("Info"), kViewerBarInfoGlyph, actions.info},
        {QStringLiteral("Close"), kViewerBarCloseGlyph, actions.close ? actions.close : [] {}},
    };
    // Reply sits between React and Star.
    QList<BarButton> ordered = buttons;
    ordered.insert(1, BarButton{QStringLiteral("Reply"), kViewerBarReplyGlyph, actions.reply});
    for (const BarButton& spec : ordered) {
        if (!spec.handler)
            continue;
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("viewerBar") + spec.tooltip);
        button->setToolTip(spec.tooltip);
        button->setAccessibleName(spec.tooltip);
        button->setFixedSize(40, 40);
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 20px; }"
                                             "QToolButton:hover { background: rgba(255,255,255,30); }"));
        const bool tinted = spec.tinted;
        auto* icon = new GlyphLabel(
            spec.glyph, 20, [tinted] { return tinted ? currentTokens().colors.warning : QColor(Qt::white); }, button);
        icon->setObjectName(QStringLiteral("viewerBarIcon"));
        icon->setBoxSize(button->size());
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        const std::function<void()> handler = spec.handler;
        connect(button, &QToolButton::clicked, this, [handler] { handler(); });
        row->addWidget(button);
        _buttons.append(button);
    }
}

QStringList DesktopViewerTopBar::buttonTooltips() const
{
    QStringList tooltips;
    for (QToolButton* button : _buttons)
        tooltips.append(button->toolTip());
    return tooltips;
}

QToolButton* DesktopViewerTopBar::button(const QString& tooltip) const
{
    for (QToolButton* button : _buttons) {
        if (button->toolTip() == tooltip)
            return button;
    }
    return nullptr;
}

QString DesktopViewerTopBar::title() const
{
    return _title->text();
}

QString DesktopViewerTopBar::subtitle() const
{
    return _subtitle->text();
}

void DesktopViewerTopBar::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), kViewerFrameBarColor);
}

ViewerChromePanel::ViewerChromePanel(QWidget* content, QWidget* parent)
    : QWidget(parent), _content(content), _motion(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("viewerChromePanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    content->setParent(this);
    column->addWidget(content);
    _motion->setDuration(kFadeMs);
    _motion->setEasingCurve(QEasingCurve::OutCubic);
    connect(_motion, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        setMaximumHeight(int(t * _content->sizeHint().height() + 0.5));
        // The effect lives only while the fade runs: a lasting one nests inside the
        // page's own fade, which Qt cannot paint.
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(_content->graphicsEffect());
        if (!fade) {
            fade = new QGraphicsOpacityEffect(_content);
            _content->setGraphicsEffect(fade);
        }
        fade->setOpacity(_shown ? t : 0);
    });
    connect(_motion, &QVariantAnimation::finished, this, [this] {
        setMaximumHeight(_shown ? QWIDGETSIZE_MAX : 0);
        _content->setGraphicsEffect(nullptr);
    });
}

void ViewerChromePanel::setShown(bool shown, bool animate)
{
    if (_shown == shown)
        return;
    _shown = shown;
    // Hiding replaces the content at once; showing fades it in as its space opens.
    _content->setVisible(shown);
    if (!animate) {
        _motion->stop();
        setMaximumHeight(shown ? QWIDGETSIZE_MAX : 0);
        _content->setGraphicsEffect(nullptr);
        return;
    }
    const double from = _motion->state() == QAbstractAnimation::Running ? _motion->currentValue().toDouble()
                                                                         : (shown ? 0.0 : 1.0);
    _motion->stop();
    _motion->setStartValue(from);
    _motion->setEndValue(shown ? 1.0 : 0.0);
    _motion->start();
}

MediaViewerScaffold::MediaViewerScaffold(Parts parts, bool chromeVisible, QWidget* parent)
    : QWidget(parent), _chromeVisible(true)
{
    setObjectName(QStringLiteral("mediaViewerScaffold"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto addPanel = [this, column](QWidget* content) {
        auto* panel = new ViewerChromePanel(content, this);
        column->addWidget(panel);
        _panels.append(panel);
    };
    if (parts.topPanel)
        addPanel(parts.topPanel);
    if (parts.body) {
        parts.body->setParent(this);
        column->addWidget(parts.body, 1);
    }
    if (parts.caption && !parts.caption->isEmpty()) {
        _caption = new QLabel(*parts.caption);
        _caption->setObjectName(QStringLiteral("viewerCaption"));
        _caption->setTextFormat(Qt::PlainText);
        _caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        _caption->setWordWrap(true);
        _caption->setContentsMargins(16, 8, 16, 8);
        _caption->setStyleSheet(QStringLiteral("color: white; font-size: %1px; background: transparent;")
                                .arg(AppleTypography::role(AppleTypography::regular(), 14).toFont().pixelSize()));
        // At most four lines.
        _caption->setMaximumHeight(_caption->fontMetrics().lineSpacing() * 4 + 16);
        _caption->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        addPanel(_caption);
    }
    for (QWidget* row : {parts.reactRow, parts.thumbnailStrip, parts.actionBar}) {
        if (row)
            addPanel(row);
    }
    _chromeVisible = chromeVisible;
    for (ViewerChromePanel* panel : _panels)
        panel->setShown(chromeVisible, false);
}

void MediaViewerScaffold::setChromeVisible(bool visible)
{
    _chromeVisible = visible;
    for (ViewerChromePanel* panel : _panels)
        panel->setShown(visible);
}

void MediaViewerScaffold::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), Qt::black);
}

ViewerPageGesture::Outcome ViewerPageGesture::take(const QEvent* event, bool pagingEnabled)
{
    if (event->type() == QEvent::MouseButtonPress) {
        _pressAt = static_cast<const QMouseEvent*>(event)->position();
        _pressed = true;
        return Outcome::none;
    }
    if (event->type() != QEvent::MouseButtonRelease || !_pressed)
        return Outcome::none;
    _pressed = false;
    const QPointF moved = static_cast<const QMouseEvent*>(event)->position() - _pressAt;
    if (moved.manhattanLength() < 6)
        return Outcome::tap;
    if (pagingEnabled && std::abs(moved.x()) > kPageDistance && std::abs(moved.x()) > std::abs(moved.y()))
        return moved.x() < 0 ? Outcome::next : Outcome::previous;
    return Outcome::none;
}

} // namespace tolvik

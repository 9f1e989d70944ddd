#include "widgets/chat/composer/composer_link_preview.h"

#include "core/text/link_recognition.h"
#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "widgets/chat_media/chat_image_load.h"
#include "widgets/chat/transcript/internal_link_card.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/picture_rect.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include <algorithm>

namespace tolvik {

struct ComposerLinkPreview::Load
{
    QString url;
    bool loading = true;
    std::optional<LinkPreview> preview;
    std::function<void()> done;
};

namespace {

constexpr int kComposerPreviewPicture = 56;
constexpr int kComposerPreviewIcon = 40;
constexpr int kComposerPreviewMargin = 6;
constexpr char32_t kComposerPreviewCloseGlyph = 0xE1B2; // x
constexpr char32_t kComposerPreviewImageGlyph = 0xE0F6; // image

QCoro::Task<void> composerLinkPreviewFetch(LinkPreviewLookup& previews, std::weak_ptr<ComposerLinkPreview::Load> weak,
                                           QString url)
{
    std::optional<LinkPreview> preview = co_await previews.fetchPreview(url);
    const std::shared_ptr<ComposerLinkPreview::Load> load = weak.lock();
    if (!load)
        co_return; // a newer address took over; the service keeps this answer
    load->loading = false;
    load->preview = std::move(preview);
    if (load->done)
        load->done();
}

// The close key: a 16-point cross in 8 points of padding.
class ComposerLinkPreviewClose : public QWidget
{
public:
    explicit ComposerLinkPreviewClose(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("composerLinkPreviewClose"));
        setAccessibleName(QStringLiteral("Close"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(32, 32);
    }
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintAppGlyph(p, QRectF(rect()), kComposerPreviewCloseGlyph, 16, currentTokens().color(ColorRole::TextSecondary));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
};

} // namespace

ComposerLinkPreview::ComposerLinkPreview(ChatMediaServices media, QWidget* parent) : QWidget(parent), _media(media)
{
    setObjectName(QStringLiteral("composerLinkPreview"));
    auto* close = new ComposerLinkPreviewClose(this);
    close->onTap = [this] { dismiss(); };
    _close = close;
    setContentsMargins(kComposerPreviewMargin, kComposerPreviewMargin, kComposerPreviewMargin, 0);
    QWidget::hide();
}

ComposerLinkPreview::~ComposerLinkPreview() = default;

void ComposerLinkPreview::setText(const QString& text)
{
    const std::optional<QString> first = extractFirstUrl(text);
    if (!first || (_dismissedUrl && *first == *_dismissedUrl)) {
        _url.clear();
        _load.reset();
        _picture.reset();
        sync();
        return;
    }
    showAddress(*first);
}

void ComposerLinkPreview::showAddress(const QString& url)
{
    // The same address does not fetch again.
    if (_load && _load->url == url && _url == url)
        return;
    _url = url;
    _picture.reset();
    _load = std::make_shared<Load>();
    _load->url = url;
    if (!_media.linkPreviews) {
        _load->loading = false;
        sync();
        return;
    }
    if (std::optional<LinkPreview> held = _media.linkPreviews->cachedPreview(url)) {
        _load->loading = false;
        _load->preview = std::move(held);
        loaded();
        return;
    }
    _load->done = [this] { loaded(); };
    sync();
    spawn(composerLinkPreviewFetch(*_media.linkPreviews, _load, url), "fetch the composer's link preview");
}

void ComposerLinkPreview::loaded()
{
    _picture.reset();
    if (_load && _load->preview) {
        const LinkPreview& p = *_load->preview;
        const QString address = !p.imageUrl.isEmpty() ? p.imageUrl : p.faviconUrl;
        if (!address.isEmpty() && (!p.title.isEmpty() || !p.imageUrl.isEmpty())) {
            ChatImageSource source;
            source.url = address;
            source.outsidePicture = true;
            _picture = std::make_unique<ChatImageLoad>(source, _media);
            connect(_picture.get(), &ChatImageLoad::changed, this, qOverload<>(&QWidget::update));
        }
    }
    sync();
}

void ComposerLinkPreview::dismiss()
{
    if (_url.isEmpty())
        return;
    _dismissedUrl = _url;
    _url.clear();
    _load.reset();
    _picture.reset();
    sync();
}

void ComposerLinkPreview::clearDismissed()
{
    _dismissedUrl.reset();
}

bool ComposerLinkPreview::isLoading() const
{
    return _load && _load->loading;
}

std::optional<LinkPreview> ComposerLinkPreview::preview() const
{
    return _load ? _load->preview : std::nullopt;
}

bool ComposerLinkPreview::showsCard() const
{
    if (!_load || _load->loading || !_load->preview)
        return false;
    return !_load->preview->title.isEmpty() || !_load->preview->imageUrl.isEmpty();
}

int ComposerLinkPreview::pictureWidth() const
{
    if (!showsCard())
        return 0;
    if (!_load->preview->imageUrl.isEmpty())
        return kComposerPreviewPicture;
    return _load->preview->faviconUrl.isEmpty() ? 0 : kComposerPreviewIcon;
}

void ComposerLinkPreview::sync()
{
    const bool visible = showsCard();
    setVisible(visible);
    updateGeometry();
    update();
    Q_EMIT changed();
}

QSize ComposerLinkPreview::sizeHint() const
{
    const AppTokens t = currentTokens();
    int texts = 16;
    if (showsCard()) {
        const LinkPreview& p = *_load->preview;
        const QFont title = linkCardFont(t, 14, QFont::DemiBold);
        const QFont body = linkCardFont(t, 12, QFont::Normal);
        const QFont label = linkCardFont(t, 11, QFont::Normal);
        const int width = std::max(this->width() - 2 * kComposerPreviewMargin - pictureWidth() - 20 - 32, 40);
        if (!p.title.isEmpty())
            texts += QFontMetrics(title).height() * int(linkCardLines(p.title, title, width, 2).size());
        if (!p.description.isEmpty())
            texts += 2 + QFontMetrics(body).height() * int(linkCardLines(p.description, body, width, 2).size());
        texts += 3 + QFontMetrics(label).height();
    }
    return {200, kComposerPreviewMargin + std::max(kComposerPreviewPicture, texts)};
}

void ComposerLinkPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _close->move(width() - kComposerPreviewMargin - _close->width() - 4,
                 kComposerPreviewMargin + (height() - kComposerPreviewMargin - _close->height()) / 2);
}

void ComposerLinkPreview::paintEvent(QPaintEvent*)
{
    if (!showsCard())
        return;
    const AppTokens t = currentTokens();
    const LinkPreview& p = *_load->preview;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(kComposerPreviewMargin + 0.5, kComposerPreviewMargin + 0.5,
                                                -kComposerPreviewMargin - 0.5, -0.5);
    QColor border = t.color(ColorRole::Border);
    border.setAlphaF(border.alphaF() * 0.6);
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(card, 12, 12);

    double x = card.left();
    if (const int pw = pictureWidth()) {
        const QRectF box(card.left(), card.top(), pw, kComposerPreviewPicture);
        QPainterPath left;
        left.addRoundedRect(box.adjusted(0, 0, 11, 0), 11, 11);
        QPainterPath clip;
        clip.addRect(box);
        painter.save();
        painter.setClipPath(left.intersected(clip));
        if (_picture && _picture->state() == ChatImageLoad::State::loaded) {
            const QImage& image = _picture->image();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(pictureRect(image.size(), box), image);
        } else {
            painter.fillRect(box, t.ink(InkStep::ink08));
            if (_picture && _picture->state() == ChatImageLoad::State::failed)
                paintAppGlyph(painter, box, kComposerPreviewImageGlyph, 20, t.color(ColorRole::TextSecondary));
        }
        painter.restore();
        x = box.right();
    }
    const double left = x + 10;
    const double width = std::max(card.right() - left - _close->width() - 8, 10.0);
    double y = card.top() + 8;
    const QFont title = linkCardFont(t, 14, QFont::DemiBold);
    const QFont body = linkCardFont(t, 12, QFont::Normal);
    const QFont label = linkCardFont(t, 11, QFont::Normal);
    if (!p.title.isEmpty()) {
        painter.setFont(title);
        painter.setPen(t.color(ColorRole::TextPrimary));
        const int lineH = QFontMetrics(title).height();
        for (const QString& line : linkCardLines(p.title, title, int(width), 2)) {
            painter.drawText(QRectF(left, y, width, lineH), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lineH;
        }
    }
    if (!p.description.isEmpty()) {
        y += 2;
        painter.setFont(body);
        painter.setPen(t.color(ColorRole::TextSecondary));
        const int lineH = QFontMetrics(body).height();
        for (const QString& line : linkCardLines(p.description, body, int(width), 2)) {
            painter.drawText(QRectF(left, y, width, lineH), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lineH;
        }
    }
    const QString host = linkPreviewHost(QUrl(_url));
    if (!host.isEmpty()) {
        y += 3;
        painter.setFont(label);
        QColor ink = t.color(ColorRole::TextPrimary);
        ink.setAlphaF(ink.alphaF() * 0.7);
        painter.setPen(ink);
        painter.drawText(QRectF(left, y, width, QFontMetrics(label).height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(label).elidedText(host, Qt::ElideRight, int(width)));
    }
}

} // namespace tolvik

#include "widgets/chat/transcript/link_preview_card.h"

#include "core/links/internal_links.h"
#include "utils/async/spawn.h"
#include "widgets/chat_media/chat_image_load.h"
#include "widgets/chat/transcript/internal_link_card.h"
#include "widgets/chat/transcript/message_marks.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/picture_rect.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace tolvik {

struct LinkPreviewCard::Load
{
    bool loading = true;
    std::optional<LinkPreview> preview;
    std::function<void()> done;
};

namespace {

constexpr int kLinkPreviewFullMax = 400;
constexpr int kLinkPreviewCompactMax = 380;
constexpr int kLinkPreviewNarrow = 768;
constexpr int kLinkPreviewInset = 12;
constexpr int kLinkPreviewFullImage = 200;
constexpr int kLinkPreviewXMedia = 180;
constexpr int kLinkPreviewXPlayDisc = 44;
constexpr char32_t kLinkPreviewPlayGlyph = 0xE13C; // play
const QString kLinkPreviewXMark = QStringLiteral("\U0001D54F");

QCoro::Task<void> linkPreviewCardFetch(LinkPreviewLookup& previews, std::weak_ptr<LinkPreviewCard::Load> weak,
                                        QString url)
{
    std::optional<LinkPreview> preview = co_await previews.fetchPreview(url);
    const std::shared_ptr<LinkPreviewCard::Load> load = weak.lock();
    if (!load)
        co_return; // the card went; the service keeps the answer for the next one
    load->loading = false;
    load->preview = std::move(preview);
    if (load->done)
        load->done();
}

std::optional<QUrl> linkPreviewCardUri(const QString& url)
{
    const QUrl uri(url, QUrl::StrictMode);
    if (!uri.isValid() || uri.scheme().isEmpty())
        return std::nullopt;
    return uri;
}

QColor linkPreviewCardSurface(const AppTokens& tokens)
{
    return tokens.ink(InkStep::ink08);
}

// The picture filling `area`, cut to it (cover).
void linkPreviewCardCover(QPainter& painter, const QImage& image, const QRectF& area)
{
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(pictureRect(image.size(), area), image);
    painter.restore();
}

int linkPreviewCardLineHeight(const QFont& font)
{
    return QFontMetrics(font).height();
}

} // namespace

CompactLinkCardSize compactLinkCardSize(std::optional<int> offeredWidth, int viewportWidth)
{
    const int available = offeredWidth && *offeredWidth > 0 ? *offeredWidth : kLinkPreviewCompactMax;
    const int cap = viewportWidth < kLinkPreviewNarrow ? static_cast<int>(viewportWidth * 0.7) : kLinkPreviewCompactMax;
    CompactLinkCardSize size;
    size.width = std::min(available, cap);
    size.mediaHeight = std::clamp(size.width * 0.52, 140.0, 220.0);
    return size;
}

int fullLinkCardWidth(int offeredWidth, int viewportWidth)
{
    int width = std::min(offeredWidth, kLinkPreviewFullMax);
    if (viewportWidth < kLinkPreviewNarrow)
        width = std::min(width, static_cast<int>(viewportWidth * 0.75));
    return std::max(width, 0);
}

LinkPreviewCard::LinkPreviewCard(Form form, QString url, bool isOwn, AppTokens tokens, int viewportWidth,
                                 const ChatMediaServices& media, std::function<bool(const QString&)> open,
                                 std::unique_ptr<MessageContentView> text)
    : _form(form), _url(std::move(url)), _isOwn(isOwn), _tokens(std::move(tokens)), _viewportWidth(viewportWidth),
      _media(media), _open(std::move(open)), _text(std::move(text)), _load(std::make_shared<Load>())
{
    if (_text) {
        adopt(*_text);
    }
    // In-app links never get a web preview.
    if ((_form == Form::compact && parseInternalLink(_url)) || !_media.linkPreviews) {
        _load->loading = false;
        return;
    }
    if (std::optional<LinkPreview> held = _media.linkPreviews->cachedPreview(_url)) {
        _load->loading = false;
        _load->preview = std::move(held);
        loaded();
        return;
    }
    _load->done = [this] {
        loaded();
        notifySizeChanged();
    };
    spawn(linkPreviewCardFetch(*_media.linkPreviews, _load, _url), "fetch a link preview");
}

LinkPreviewCard::~LinkPreviewCard() = default;

bool LinkPreviewCard::isLoading() const
{
    return _load->loading;
}

std::optional<LinkPreview> LinkPreviewCard::preview() const
{
    return _load->preview;
}

void LinkPreviewCard::loaded()
{
    if (!_load->preview)
        return;
    const auto watch = [this](const QString& address, std::unique_ptr<ChatImageLoad>& slot) {
        if (address.isEmpty())
            return;
        ChatImageSource source;
        source.url = address;
        source.outsidePicture = true;
        slot = std::make_unique<ChatImageLoad>(source, _media);
        // A failed picture leaves the full card shorter.
        QObject::connect(slot.get(), &ChatImageLoad::changed, [this] { notifySizeChanged(); });
    };
    if (showsXPost()) {
        watch(_load->preview->mediaImageUrl, _image);
        return;
    }
    watch(_load->preview->imageUrl, _image);
    if (_form == Form::full)
        watch(_load->preview->faviconUrl, _favicon);
}

bool LinkPreviewCard::cardHidden() const
{
    if (_form == Form::full)
        return false;
    if (parseInternalLink(_url))
        return true;
    if (_load->loading)
        return false;
    const std::optional<LinkPreview>& p = _load->preview;
    return !p || (p->imageUrl.isEmpty() && p->title.isEmpty() && p->description.isEmpty());
}

QString LinkPreviewCard::titleText() const
{
    if (_load->preview && !_load->preview->title.isEmpty())
        return _load->preview->title;
    const std::optional<QUrl> uri = linkPreviewCardUri(_url);
    return uri ? linkPreviewHost(*uri) : QStringLiteral("link");
}

bool LinkPreviewCard::showsXPost() const
{
    return _form == Form::full && _load->preview && _load->preview->isXPost && linkPreviewCardUri(_url);
}

QString LinkPreviewCard::xPostHeader() const
{
    const std::optional<LinkPreview>& p = _load->preview;
    if (p && !p->title.isEmpty())
        return p->title;
    if (p && !p->authorName.isEmpty())
        return p->authorName;
    const std::optional<QUrl> uri = linkPreviewCardUri(_url);
    const QString host = uri ? linkPreviewHost(*uri) : QString();
    return host.isEmpty() ? kXServiceDomain : host;
}

int LinkPreviewCard::xPostHeight(int width) const
{
    const LinkPreview& p = *_load->preview;
    const int inner = std::max(width - 2 * kLinkPreviewInset, 1);
    int height = 0;
    if (!p.mediaImageUrl.isEmpty() && !(_image && _image->state() == ChatImageLoad::State::failed))
        height += kLinkPreviewXMedia;
    height += kLinkPreviewInset;
    const QFont title = linkCardFont(_tokens, 14, QFont::Bold);
    const int markWidth = QFontMetrics(title).horizontalAdvance(kLinkPreviewXMark);
    height += linkPreviewCardLineHeight(title)
        * std::max<int>(1, linkCardLines(xPostHeader(), title, std::max(inner - 6 - markWidth, 1), 2).size());
    if (!p.postText.isEmpty()) {
        const QFont body = linkCardFont(_tokens, 14, QFont::Normal);
        height += 6 + linkPreviewCardLineHeight(body) * linkCardLines(p.postText, body, inner, 1000).size();
    }
    const QFont label = linkCardFont(_tokens, 11, QFont::Medium);
    height += 10 + std::max(12, linkPreviewCardLineHeight(label)) + kLinkPreviewInset;
    return height;
}

int LinkPreviewCard::fullHeight(int width) const
{
    if (showsXPost())
        return xPostHeight(width);
    const int inner = std::max(width - 2 * kLinkPreviewInset, 1);
    const std::optional<LinkPreview>& p = _load->preview;
    int height = 0;
    if (p && !p->imageUrl.isEmpty() && !_load->loading
        && !(_image && _image->state() == ChatImageLoad::State::failed))
        height += kLinkPreviewFullImage;
    height += kLinkPreviewInset;
    const QFont label = linkCardFont(_tokens, 11, QFont::Medium);
    if (p && (!p->siteName.isEmpty() || !p->faviconUrl.isEmpty()))
        height += std::max(16, linkPreviewCardLineHeight(label));
    if (p && !p->siteName.isEmpty())
        height += 8;
    const QFont title = linkCardFont(_tokens, 14, QFont::DemiBold);
    if (_load->loading)
        height += 20;
    else
        height += linkPreviewCardLineHeight(title)
            * std::max<int>(1, linkCardLines(titleText(), title, inner, p && !p->title.isEmpty() ? 2 : 1).size());
    if (p && !p->description.isEmpty() && !_load->loading) {
        const QFont body = linkCardFont(_tokens, 12, QFont::Normal);
        height += 4 + linkPreviewCardLineHeight(body) * linkCardLines(p->description, body, inner, 2).size();
    }
    height += 8 + std::max(12, linkPreviewCardLineHeight(label)) + kLinkPreviewInset;
    return height;
}

int LinkPreviewCard::compactHeight(int width) const
{
    const std::optional<LinkPreview>& p = _load->preview;
    int height = 0;
    if ((p && !p->imageUrl.isEmpty()) || _load->loading)
        height += static_cast<int>(std::ceil(_mediaHeight));
    const bool showTitle = p && !p->title.isEmpty() && !_load->loading;
    const std::optional<QUrl> uri = linkPreviewCardUri(_url);
    const bool showHost = uri && !linkPreviewHost(*uri).isEmpty();
    if (!showTitle && !showHost)
        return height;
    height += showTitle ? 10 : 8;
    if (showTitle) {
        const QFont title = linkCardFont(_tokens, 14, QFont::DemiBold);
        height += linkPreviewCardLineHeight(title)
            * linkCardLines(p->title, title, std::max(width - 2 * kLinkPreviewInset, 1), 2).size();
    }
    if (showTitle && showHost)
        height += 4;
    if (showHost)
        height += linkPreviewCardLineHeight(linkCardFont(_tokens, 11, QFont::Normal));
    height += showHost ? 10 : 8;
    return height;
}

QSize LinkPreviewCard::layout(int width)
{
    if (_form == Form::full) {
        const int cardWidth = fullLinkCardWidth(width, _viewportWidth);
        _mediaHeight = 0;
        _cardRect = QRect(0, 0, cardWidth, fullHeight(cardWidth));
        _size = _cardRect.size();
        return _size;
    }
    const QSize textSize = _text ? _text->layout(width) : QSize();
    if (cardHidden()) {
        _mediaHeight = 0;
        _cardRect = QRect();
        _size = textSize;
        return _size;
    }
    const CompactLinkCardSize card = compactLinkCardSize(width, _viewportWidth);
    _mediaHeight = card.mediaHeight;
    const int top = textSize.height() + kCompactGap;
    _cardRect = QRect(0, top, card.width, compactHeight(card.width));
    _size = QSize(std::max(textSize.width(), card.width), top + _cardRect.height());
    return _size;
}

void LinkPreviewCard::paint(QPainter& painter, QPoint origin) const
{
    if (_text)
        _text->paint(painter, origin);
    if (_cardRect.isEmpty())
        return;
    const QRectF box = QRectF(_cardRect.translated(origin));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (_form == Form::full)
        paintFull(painter, box);
    else
        paintCompact(painter, box);
    painter.restore();
}

void LinkPreviewCard::paintXPost(QPainter& painter, const QRectF& box) const
{
    const AppTokens& t = _tokens;
    const QColor primary = t.color(ColorRole::Accent);
    const QColor text = t.color(ColorRole::TextPrimary);
    const QColor muted = _isOwn ? withOpacity(text, 0.7) : t.color(ColorRole::TextSecondary);
    QPainterPath frame;
    frame.addRoundedRect(box, 12, 12);
    painter.fillPath(frame, _isOwn ? withOpacity(primary, 0.3) : linkPreviewCardSurface(t));
    painter.setClipPath(frame, Qt::IntersectClip);

    const LinkPreview& p = *_load->preview;
    const int inner = static_cast<int>(box.width()) - 2 * kLinkPreviewInset;
    qreal y = box.top();
    if (!p.mediaImageUrl.isEmpty() && !(_image && _image->state() == ChatImageLoad::State::failed)) {
        const QRectF media(box.left(), y, box.width(), kLinkPreviewXMedia);
        if (_image && _image->state() == ChatImageLoad::State::loaded)
            linkPreviewCardCover(painter, _image->image(), media);
        else
            painter.fillRect(media, linkPreviewCardSurface(t));
        if (p.mediaIsVideo) {
            const QRectF disc(media.center() - QPointF(kLinkPreviewXPlayDisc / 2.0, kLinkPreviewXPlayDisc / 2.0),
                              QSizeF(kLinkPreviewXPlayDisc, kLinkPreviewXPlayDisc));
            painter.setPen(Qt::NoPen);
            painter.setBrush(AppTokens::blackAlpha(0.55));
            painter.drawEllipse(disc);
            paintAppGlyph(painter, disc, kLinkPreviewPlayGlyph, 32, Qt::white);
        }
        y += kLinkPreviewXMedia;
    }
    y += kLinkPreviewInset;
    const qreal left = box.left() + kLinkPreviewInset;
    const QFont title = linkCardFont(t, 14, QFont::Bold);
    const int markWidth = QFontMetrics(title).horizontalAdvance(kLinkPreviewXMark);
    const int titleH = linkPreviewCardLineHeight(title);
    painter.setFont(title);
    painter.setPen(text);
    const QStringList header = linkCardLines(xPostHeader(), title, std::max(inner - 6 - markWidth, 1), 2);
    painter.drawText(QRectF(box.right() - kLinkPreviewInset - markWidth, y, markWidth, titleH),
                     Qt::AlignRight | Qt::AlignVCenter, kLinkPreviewXMark);
    for (const QString& line : header) {
        painter.drawText(QRectF(left, y, inner - 6 - markWidth, titleH), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += titleH;
    }
    if (!p.postText.isEmpty()) {
        y += 6;
        const QFont body = linkCardFont(t, 14, QFont::Normal);
        painter.setFont(body);
        painter.setPen(text);
        const int lineH = linkPreviewCardLineHeight(body);
        for (const QString& line : linkCardLines(p.postText, body, inner, 1000)) {
            painter.drawText(QRectF(left, y, inner, lineH), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lineH;
        }
    }
    y += 10;
    const QFont label = linkCardFont(t, 11, QFont::Medium);
    const int rowH = std::max(12, linkPreviewCardLineHeight(label));
    paintMessageMark(painter, QRectF(left, y + (rowH - 12) / 2.0, 12, 12), MessageMark::link, muted);
    painter.setFont(label);
    painter.setPen(muted);
    painter.drawText(QRectF(left + 16, y, inner - 16, rowH), Qt::AlignLeft | Qt::AlignVCenter,
                     p.siteName.isEmpty() ? kXServiceDomain : p.siteName);
    painter.setClipping(false);
    painter.setPen(QPen(_isOwn ? withOpacity(primary, 0.3) : withOpacity(t.color(ColorRole::Border), 0.2), 1));
    painter.drawPath(frame);
}

void LinkPreviewCard::paintFull(QPainter& painter, const QRectF& box) const
{
    if (showsXPost()) {
        paintXPost(painter, box);
        return;
    }
    const AppTokens& t = _tokens;
    const QColor primary = t.color(ColorRole::Accent);
    const QColor onSurface = t.color(ColorRole::TextPrimary);
    const QColor variant = t.color(ColorRole::TextSecondary);
    const QColor ownText = onSurface;
    QPainterPath frame;
    frame.addRoundedRect(box, 12, 12);
    painter.fillPath(frame, _isOwn ? withOpacity(primary, 0.3) : linkPreviewCardSurface(t));
    painter.setClipPath(frame, Qt::IntersectClip);

    const std::optional<LinkPreview>& p = _load->preview;
    const int inner = static_cast<int>(box.width()) - 2 * kLinkPreviewInset;
    qreal y = box.top();
    if (p && !p->imageUrl.isEmpty() && !_load->loading
        && !(_image && _image->state() == ChatImageLoad::State::failed)) {
        const QRectF media(box.left(), y, box.width(), kLinkPreviewFullImage);
        if (_image && _image->state() == ChatImageLoad::State::loaded)
            linkPreviewCardCover(painter, _image->image(), media);
        else
            painter.fillRect(media, linkPreviewCardSurface(t));
        y += kLinkPreviewFullImage;
    }
    y += kLinkPreviewInset;
    const qreal left = box.left() + kLinkPreviewInset;
    const QFont label = linkCardFont(t, 11, QFont::Medium);
    if (p && (!p->siteName.isEmpty() || !p->faviconUrl.isEmpty())) {
        const int rowH = std::max(16, linkPreviewCardLineHeight(label));
        qreal x = left;
        if (!p->faviconUrl.isEmpty() && !(_favicon && _favicon->state() == ChatImageLoad::State::failed)) {
            const QRectF icon(x, y + (rowH - 16) / 2.0, 16, 16);
            if (_favicon && _favicon->state() == ChatImageLoad::State::loaded) {
                QPainterPath round;
                round.addRoundedRect(icon, 4, 4);
                painter.save();
                painter.setClipPath(round, Qt::IntersectClip);
                painter.drawImage(icon, _favicon->image());
                painter.restore();
            }
            x += 16 + (p->siteName.isEmpty() ? 0 : 6);
        }
        if (!p->siteName.isEmpty()) {
            painter.setFont(label);
            painter.setPen(_isOwn ? withOpacity(ownText, 0.7) : variant);
            const QRectF text(x, y, box.right() - kLinkPreviewInset - x, rowH);
            painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetrics(label).elidedText(p->siteName, Qt::ElideRight, static_cast<int>(text.width())));
        }
        y += rowH;
    }
    if (p && !p->siteName.isEmpty())
        y += 8;
    const QFont title = linkCardFont(t, 14, QFont::DemiBold);
    if (_load->loading) {
        QPainterPath bar;
        bar.addRoundedRect(QRectF(left, y, inner, 20), 4, 4);
        painter.fillPath(bar, linkPreviewCardSurface(t).darker(110));
        y += 20;
    } else {
        painter.setFont(title);
        painter.setPen(onSurface);
        const int lineH = linkPreviewCardLineHeight(title);
        for (const QString& line : linkCardLines(titleText(), title, inner, p && !p->title.isEmpty() ? 2 : 1)) {
            painter.drawText(QRectF(left, y, inner, lineH), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lineH;
        }
    }
    if (p && !p->description.isEmpty() && !_load->loading) {
        y += 4;
        const QFont body = linkCardFont(t, 12, QFont::Normal);
        painter.setFont(body);
        painter.setPen(_isOwn ? withOpacity(ownText, 0.8) : variant);
        const int lineH = linkPreviewCardLineHeight(body);
        for (const QString& line : linkCardLines(p->description, body, inner, 2)) {
            painter.drawText(QRectF(left, y, inner, lineH), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lineH;
        }
    }
    y += 8;
    const int rowH = std::max(12, linkPreviewCardLineHeight(label));
    const QColor urlColor = _isOwn ? withOpacity(ownText, 0.6) : variant;
    paintMessageMark(painter, QRectF(left, y + (rowH - 12) / 2.0, 12, 12), MessageMark::link, urlColor);
    painter.setFont(label);
    painter.setPen(urlColor);
    const QRectF urlBox(left + 16, y, inner - 16, rowH);
    painter.drawText(urlBox, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(label).elidedText(_url, Qt::ElideRight, static_cast<int>(urlBox.width())));
    painter.setClipping(false);
    painter.setPen(QPen(_isOwn ? withOpacity(primary, 0.3) : withOpacity(t.color(ColorRole::Border), 0.2), 1));
    painter.drawPath(frame);
}

void LinkPreviewCard::paintCompact(QPainter& painter, const QRectF& box) const
{
    const AppTokens& t = _tokens;
    QPainterPath frame;
    frame.addRoundedRect(box, 8, 8);
    painter.fillPath(frame, t.ink(_isOwn ? InkStep::ink05 : InkStep::ink03));
    painter.setClipPath(frame, Qt::IntersectClip);
    const std::optional<LinkPreview>& p = _load->preview;
    qreal y = box.top();
    const qreal media = std::ceil(_mediaHeight);
    if (p && !p->imageUrl.isEmpty()) {
        const QRectF area(box.left(), y, box.width(), media);
        if (_image && _image->state() == ChatImageLoad::State::loaded) {
            linkPreviewCardCover(painter, _image->image(), area);
        } else {
            painter.fillRect(area, linkPreviewCardSurface(t));
            if (_image && _image->state() == ChatImageLoad::State::failed)
                paintMessageMark(painter, QRectF(area.center() - QPointF(16, 16), QSizeF(32, 32)), MessageMark::link,
                                 t.color(ColorRole::TextSecondary));
        }
        y += media;
    } else if (_load->loading) {
        painter.fillRect(QRectF(box.left(), y, box.width(), media), linkPreviewCardSurface(t));
        y += media;
    }
    const bool showTitle = p && !p->title.isEmpty() && !_load->loading;
    const std::optional<QUrl> uri = linkPreviewCardUri(_url);
    const QString host = uri ? linkPreviewHost(*uri) : QString();
    const int inner = static_cast<int>(box.width()) - 2 * kLinkPreviewInset;
    const qreal left = box.left() + kLinkPreviewInset;
    y += showTitle ? 10 : 8;
    if (showTitle) {
        const QFont title = linkCardFont(t, 14, QFont::DemiBold);
        painter.setFont(title);
        painter.setPen(t.color(ColorRole::TextPrimary));
        const int lineH = linkPreviewCardLineHeight(title);
        for (const QString& line : linkCardLines(p->title, title, inner, 2)) {
            painter.drawText(QRectF(left, y, inner, lineH), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lineH;
        }
        if (!host.isEmpty())
            y += 4;
    }
    if (!host.isEmpty()) {
        const QFont label = linkCardFont(t, 11, QFont::Normal);
        painter.setFont(label);
        painter.setPen(_isOwn ? withOpacity(t.color(ColorRole::TextPrimary), 0.65) : t.color(ColorRole::TextSecondary));
        painter.drawText(QRectF(left, y, inner, linkPreviewCardLineHeight(label)), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(label).elidedText(host, Qt::ElideRight, inner));
    }
    painter.setClipping(false);
    painter.setPen(QPen(t.ink(InkStep::ink10), 1));
    painter.drawPath(frame);
}

void LinkPreviewCard::tap()
{
    if (!_open || !linkPreviewCardUri(_url))
        return;
    // The compact card tries once more when the first attempt did not open.
    if (!_open(_url) && _form == Form::compact)
        _open(_url);
}

ContentPointerResult LinkPreviewCard::mouseMove(QPoint local)
{
    if (_cardRect.contains(local))
        return {true, Qt::PointingHandCursor};
    return _text ? _text->mouseMove(local) : ContentPointerResult{};
}

ContentPointerResult LinkPreviewCard::mousePress(QPoint local, Qt::MouseButton button)
{
    if (_cardRect.contains(local)) {
        _pressed = button == Qt::LeftButton;
        return {true, Qt::PointingHandCursor};
    }
    return _text ? _text->mousePress(local, button) : ContentPointerResult{};
}

ContentPointerResult LinkPreviewCard::mouseRelease(QPoint local, Qt::MouseButton button)
{
    if (_pressed && button == Qt::LeftButton) {
        _pressed = false;
        if (_cardRect.contains(local))
            tap();
        return {true, Qt::PointingHandCursor};
    }
    _pressed = false;
    return _text ? _text->mouseRelease(local, button) : ContentPointerResult{};
}

void LinkPreviewCard::mouseLeave()
{
    _pressed = false;
    if (_text)
        _text->mouseLeave();
}

QString LinkPreviewCard::accessibleText() const
{
    QStringList parts;
    if (_text)
        parts << _text->accessibleText();
    if (!cardHidden()) {
        if (showsXPost())
            parts << xPostHeader() << _load->preview->postText;
        else if (!_load->loading)
            parts << titleText();
        if (_form == Form::full)
            parts << _url;
    }
    return parts.join(QLatin1Char('\n'));
}

} // namespace tolvik

#include "widgets/chat_list/chat_list_row.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_colors.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "widgets/assistant/assistant_avatar.h"
#include "widgets/chat_list/chat_list_colors.h"
#include "widgets/display/row_text_lines.h"
#include "widgets/people/avatar_image.h"
#include "widgets/display/source_label.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <exception>
#include <iterator>
#include <utility>

namespace tolvik {

namespace {

constexpr int kChatRowHeight = 72;
constexpr int kChatRowAvatarGap = 16;
constexpr int kChatRowPadding = 10;
constexpr int kChatRowToggleBefore = 16;
constexpr int kChatRowToggleAfter = 10;
constexpr int kChatRowBadgeGap = 8;
constexpr char32_t kChatRowPinGlyph = 0xE259;
constexpr char32_t kChatRowMutedGlyph = 0xE05A; // bell-off

// A tap anywhere in the toggle's area runs the toggle, never the row.
class ChatRowToggleArea final : public QWidget
{
public:
    ChatRowToggleArea(QWidget* toggle, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), _toggle(toggle), _onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        toggle->setParent(this);
    }
    QSize sizeHint() const override
    {
        const QSize inner = _toggle->sizeHint();
        return {kChatRowToggleBefore + inner.width() + kChatRowToggleAfter, kChatRowHeight};
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const QSize inner = _toggle->sizeHint();
        _toggle->setGeometry(kChatRowToggleBefore, (height() - inner.height()) / 2, inner.width(), inner.height());
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        event->accept();
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    QWidget* _toggle;
    std::function<void()> _onTap;
};

QFont chatRowFont(double size, int weight)
{
    return AppleTypography::role(weight, size).toFont();
}

// The width of one count pill: bold 10-point text, 6 left and right.
int chatRowBadgeWidth(const QString& text)
{
    return QFontMetrics(chatRowFont(10, AppleTypography::bold())).horizontalAdvance(text) + 12;
}

} // namespace

QString ChatListRow::unreadText(int count)
{
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

ChatListRow::~ChatListRow() = default;

ChatListRow::ChatListRow(ChatListRowConfig config, QWidget* parent) : QWidget(parent), _config(std::move(config))
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(kChatRowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Colours and the text size are read at paint time.
    repaintOnThemeChange(this);
    for (QWidget* child : {_config.leading, _config.activityLine, _config.trailing})
        if (child)
            child->setParent(this);
    setMirrorMark();
    if (_config.threadToggle)
        _toggleArea = new ChatRowToggleArea(_config.threadToggle, [this] { Q_EMIT threadToggleTapped(); }, this);
}

void ChatListRow::adopt(QWidget* child)
{
    if (!child || child->parentWidget() == this)
        return;
    child->setParent(this);
    child->show();
}

void ChatListRow::setMirrorMark()
{
    delete std::exchange(_mirrorMark, nullptr);
    if (!_config.mirror)
        return;
    _mirrorMark = new SourceLabel(RoomMirror::vendor(), _config.mirror->reference,
                                  _config.mirror->url.value_or(QString()), SourceLabelVariant::mark, {}, {}, false,
                                  this);
    if (isVisible())
        _mirrorMark->show();
}

void ChatListRow::setConfig(ChatListRowConfig config)
{
    ChatListRowConfig old = std::exchange(_config, std::move(config));
    // Children the new config does not name go, unless their owner took them back.
    const QWidget* kept[] = {_config.leading, _config.activityLine, _config.trailing};
    for (QWidget* child : {old.leading, old.activityLine, old.trailing}) {
        if (!child || std::find(std::begin(kept), std::end(kept), child) != std::end(kept))
            continue;
        if (child->parentWidget() == this)
            delete child;
    }
    for (QWidget* child : {_config.leading, _config.activityLine, _config.trailing})
        adopt(child);

    bool relayout = old.leading != _config.leading || old.activityLine != _config.activityLine
                    || old.trailing != _config.trailing;
    if (old.threadToggle != _config.threadToggle) {
        delete std::exchange(_toggleArea, nullptr);
        if (_config.threadToggle) {
            _toggleArea = new ChatRowToggleArea(_config.threadToggle, [this] { Q_EMIT threadToggleTapped(); }, this);
            _toggleArea->show();
        }
        relayout = true;
    }
    if (old.mirror != _config.mirror) {
        setMirrorMark();
        relayout = true;
    }
    // A toggle whose pip grew or shrank.
    relayout = relayout || (_toggleArea && _toggleArea->width() != _toggleArea->sizeHint().width());
    // What the paint pass measures and elides; selection and activity only change the fill, so a
    // room switch repaints its two rows without measuring their texts again.
    const bool measured = old.title != _config.title || old.tag != _config.tag || old.preview != _config.preview
                          || old.previewPrefix != _config.previewPrefix || old.marker != _config.marker
                          || old.time != _config.time || old.unreadCount != _config.unreadCount
                          || old.mentionCount != _config.mentionCount || old.pinned != _config.pinned
                          || old.muted != _config.muted;
    const bool painted = measured || old.selected != _config.selected || old.active != _config.active;
    // The activity line's width follows the badges, the mirror mark's place the title.
    relayout = relayout
               || ((_config.activityLine || _mirrorMark)
                   && (old.title != _config.title || old.unreadCount != _config.unreadCount
                       || old.mentionCount != _config.mentionCount || old.pinned != _config.pinned
                       || old.muted != _config.muted));
    if (relayout || measured)
        markPaintStale();
    if (relayout)
        place();
    if (relayout || painted)
        update();
}

QSize ChatListRow::sizeHint() const
{
    return {320, kChatRowHeight};
}

QColor ChatListRow::fill() const
{
    const AppTokens& tokens = currentTokens();
    QColor base = Qt::transparent;
    if (_config.active)
        base = chatListActiveFill();
    else if (_config.selected)
        base = withOpacity(tokens.color(ColorRole::Accent), 0.10);
    if (!_hovered && !_menuOpen)
        return base;
    // Alpha blending, the hover colour on top.
    const QColor hover = tokens.ink(5);
    const double top = hover.alphaF();
    const double bottom = base.alphaF() * (1 - top);
    const double alpha = top + bottom;
    if (alpha <= 0)
        return Qt::transparent;
    auto channel = [&](double h, double b) { return (h * top + b * bottom) / alpha; };
    return QColor::fromRgbF(float(channel(hover.redF(), base.redF())), float(channel(hover.greenF(), base.greenF())),
                            float(channel(hover.blueF(), base.blueF())), float(alpha));
}

QColor ChatListRow::timeColor() const
{
    return currentTokens().color(_config.unreadCount > 0 ? ColorRole::Accent : ColorRole::TextSecondary);
}

QStringList ChatListRow::badges() const
{
    QStringList out;
    if (_config.pinned)
        out << QStringLiteral("pin");
    if (_config.muted)
        out << QStringLiteral("muted");
    if (_config.unreadCount > 0)
        out << unreadText(_config.unreadCount);
    if (_config.mentionCount > 0)
        out << QStringLiteral("@") + QString::number(_config.mentionCount);
    return out;
}

int ChatListRow::tileRight() const
{
    return _toggleArea ? width() - _toggleArea->sizeHint().width() : width();
}

void ChatListRow::resizeEvent(QResizeEvent*)
{
    markPaintStale();
    place();
}

void ChatListRow::place()
{
    const int right = tileRight();
    if (_config.leading) {
        const QSize s = _config.leading->sizeHint();
        _config.leading->setGeometry(kChatRowPadding, (height() - s.height()) / 2, s.width(), s.height());
    }
    int end = right - (_toggleArea ? 0 : kChatRowPadding);
    if (_config.trailing) {
        const QSize s = _config.trailing->sizeHint();
        end -= s.width();
        _config.trailing->setGeometry(end, (height() - s.height()) / 2, s.width(), s.height());
        end -= kChatRowAvatarGap;
    }
    if (_toggleArea)
        _toggleArea->setGeometry(right, 0, width() - right, height());
    const int textLeft = kChatRowPadding + (_config.leading ? _config.leading->sizeHint().width() + kChatRowAvatarGap : 0);
    if (_config.activityLine) {
        int badgeWidth = 0;
        for (const QString& badge : badges())
            badgeWidth += (badge == QLatin1String("pin") || badge == QLatin1String("muted"))
                ? 18
                : chatRowBadgeWidth(badge) + 4;
        const int lineRight = end - (badgeWidth > 0 ? badgeWidth + kChatRowBadgeGap : 0);
        _config.activityLine->setGeometry(textLeft, height() / 2 + 2, std::max(0, lineRight - textLeft), 20);
    }
    if (_mirrorMark) {
        // After the title; the paint pass leaves room for it.
        const QSize s = _mirrorMark->sizeHint();
        const QFontMetrics title(chatRowFont(15, AppleTypography::semibold()));
        int x = textLeft + (showsMentionMark() ? title.horizontalAdvance(QLatin1Char('@')) + 4 : 0);
        x += std::min(title.horizontalAdvance(_config.title), std::max(0, end - x - 120)) + 4;
        _mirrorMark->setGeometry(x, height() / 2 - 4 - s.height(), s.width(), s.height());
    }
}

// A row's texts: time, mark, title, tag, badges, prefix and preview, with room for a change.
constexpr int kChatRowShapedLines = 12;
// Wide enough for any line: the texts are elided to their room before they are drawn.
constexpr double kChatRowLineRoom = 1 << 14;

// Where and what the row draws: measured and elided once per config and size,
// since rows repaint far more often (moved, hovered) than their texts change.
struct ChatListRowPaint
{
    bool stale = false; // measured for another value
    QSize size;
    int textLeft = 0;
    int end = 0;
    QString fontFamily;
    double textScale = 1.0;
    QFont titleFont;
    QFont smallFont;
    QFont mentionFont;
    QFont tagFont;
    QFont badgeFont;
    QFont prefixFont;
    QFont previewFont;
    int titleBaseline = 0;
    int subtitleBaseline = 0;
    int timeX = 0;
    int titleX = 0;
    QString title;
    int tagX = 0;
    struct Badge
    {
        int x = 0;
        int width = 0;
        QString text;
    };
    QList<Badge> badges; // in order
    int badgeHeight = 0;
    int markerX = 0;
    int prefixX = 0;
    QString prefix;
    int previewX = 0;
    QString preview;
};

QFont ChatListRow::titleFont() const
{
    return paintLayout().titleFont;
}

void ChatListRow::markPaintStale()
{
    if (_paint)
        _paint->stale = true;
}

const ChatListRowPaint& ChatListRow::paintLayout() const
{
    // The children's sizes are read each time: one may change without a new config.
    const int textLeft = kChatRowPadding + (_config.leading ? _config.leading->sizeHint().width() + kChatRowAvatarGap : 0);
    int end = tileRight() - (_toggleArea ? 0 : kChatRowPadding);
    if (_config.trailing)
        end -= _config.trailing->sizeHint().width() + kChatRowAvatarGap;
    if (_paint && !_paint->stale && _paint->size == size() && _paint->textLeft == textLeft && _paint->end == end
        && _paint->textScale == userFontScale())
        return *_paint;
    auto l = std::make_unique<ChatListRowPaint>();
    l->size = size();
    l->textLeft = textLeft;
    l->end = end;
    l->titleBaseline = height() / 2 - 6;
    l->subtitleBaseline = height() / 2 + 16;

    // Title line: "@", title, mirror mark, tag, time at the end.
    // The fonts stay while the type pack and the text size do: a new layout (a new value) does
    // not make them again.
    const QString family = AppleTypography::role(AppleTypography::regular(), 13).family;
    const double textScale = userFontScale();
    if (_paint && _paint->fontFamily == family && _paint->textScale == textScale) {
        l->titleFont = _paint->titleFont;
        l->smallFont = _paint->smallFont;
        l->mentionFont = _paint->mentionFont;
        l->tagFont = _paint->tagFont;
        l->badgeFont = _paint->badgeFont;
        l->prefixFont = _paint->prefixFont;
        l->previewFont = _paint->previewFont;
    } else {
        l->titleFont = chatRowFont(15, AppleTypography::semibold());
        l->smallFont = chatRowFont(12, AppleTypography::regular());
        l->mentionFont = chatRowFont(15, AppleTypography::bold());
        l->tagFont = chatRowFont(11, AppleTypography::regular());
        l->badgeFont = chatRowFont(10, AppleTypography::bold());
        l->prefixFont = chatRowFont(13, AppleTypography::medium());
        l->previewFont = chatRowFont(13, AppleTypography::regular());
    }
    l->fontFamily = family;
    l->textScale = textScale;
    int x = textLeft;
    int titleEnd = end;
    if (!_config.time.isEmpty()) {
        const int w = QFontMetrics(l->smallFont).horizontalAdvance(_config.time);
        l->timeX = end - w;
        titleEnd = end - w - 8;
    }
    if (showsMentionMark())
        x += QFontMetrics(l->mentionFont).horizontalAdvance(QLatin1Char('@')) + 4;
    int tagWidth = 0;
    if (_config.tag)
        tagWidth = QFontMetrics(l->tagFont).horizontalAdvance(*_config.tag) + 6;
    const int markWidth = _mirrorMark ? _mirrorMark->sizeHint().width() + 4 : 0;
    const QFontMetrics titleMetrics(l->titleFont);
    l->titleX = x;
    l->title = titleMetrics.elidedText(_config.title, Qt::ElideRight, std::max(0, titleEnd - x - tagWidth - markWidth));
    x += titleMetrics.horizontalAdvance(l->title) + markWidth;
    l->tagX = x + 6;

    // Badges at the end of the subtitle line.
    int badgeX = end;
    const QStringList shown = badges();
    const QFontMetrics badgeMetrics(l->badgeFont);
    for (auto it = shown.crbegin(); it != shown.crend(); ++it) {
        const bool icon = *it == QLatin1String("pin") || *it == QLatin1String("muted");
        // A pill: the bold 10-point text, 6 left and right.
        const int w = icon ? 14 : badgeMetrics.horizontalAdvance(*it) + 12;
        badgeX -= w;
        l->badges.prepend({badgeX, w, *it});
        badgeX -= 4;
    }
    l->badgeHeight = QFontMetrics(l->badgeFont).height() + 4;

    // Preview line: marker, prefix in the accent colour, then the preview.
    int px = textLeft;
    const int previewEnd = l->badges.isEmpty() ? end : l->badges.first().x - kChatRowBadgeGap;
    l->markerX = px;
    if (_config.marker)
        px += (_config.marker->doubled ? 5 : 0) + 14 + 4;
    if (_config.previewPrefix) {
        const QFontMetrics prefixMetrics(l->prefixFont);
        l->prefix = prefixMetrics.elidedText(*_config.previewPrefix, Qt::ElideRight, std::max(0, previewEnd - px));
        l->prefixX = px;
        px += prefixMetrics.horizontalAdvance(l->prefix);
    }
    QString preview = _config.preview;
    preview.replace(QLatin1Char('\n'), QLatin1Char(' '));
    l->previewX = px;
    l->preview = QFontMetrics(l->previewFont).elidedText(preview, Qt::ElideRight, std::max(0, previewEnd - px));
    _paint = std::move(l);
    return *_paint;
}

void ChatListRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppTokens& tokens = currentTokens();
    p.fillRect(QRect(0, 0, width(), height()), fill());
    const ChatListRowPaint& l = paintLayout();
    if (!_lines)
        _lines = std::make_unique<RowTextLines>(kChatRowShapedLines);
    // As drawText(point, text): the baseline at `baseline`, in the painter's font.
    const auto drawLine = [&p, this](int x, int baseline, const QString& text) {
        const QFontMetricsF metrics(p.font());
        _lines->draw(p, QRectF(x, baseline - metrics.ascent(), kChatRowLineRoom, metrics.height()),
                     Qt::AlignLeft | Qt::AlignTop, text);
    };

    const QColor accent = tokens.color(ColorRole::Accent);
    const QColor secondary = tokens.color(ColorRole::TextSecondary);
    if (!_config.time.isEmpty()) {
        p.setFont(l.smallFont);
        p.setPen(timeColor());
        drawLine(l.timeX, l.titleBaseline, _config.time);
    }
    if (showsMentionMark()) {
        p.setFont(l.mentionFont);
        p.setPen(accent);
        drawLine(l.textLeft, l.titleBaseline, QStringLiteral("@"));
    }
    p.setFont(l.titleFont);
    p.setPen(tokens.color(ColorRole::TextPrimary));
    drawLine(l.titleX, l.titleBaseline, l.title);
    if (_config.tag) {
        p.setFont(l.tagFont);
        p.setPen(tokens.color(ColorRole::TextSecondary));
        drawLine(l.tagX, l.titleBaseline, *_config.tag);
    }

    for (const ChatListRowPaint::Badge& shownBadge : l.badges) {
        const int bx = shownBadge.x;
        const QString& badge = shownBadge.text;
        if (badge == QLatin1String("pin") || badge == QLatin1String("muted")) {
            const QRectF box(bx, l.subtitleBaseline - 12, 14, 14);
            if (badge == QLatin1String("pin"))
                paintAppGlyph(p, box, kChatRowPinGlyph, 14, secondary, 45);
            else
                paintAppGlyph(p, box, kChatRowMutedGlyph, 14, secondary);
            continue;
        }
        const QRectF pill(bx, l.subtitleBaseline - l.badgeHeight + 3, shownBadge.width, l.badgeHeight);
        p.setPen(Qt::NoPen);
        const QColor pillFill = tokens.accentFill();
        p.setBrush(pillFill);
        p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        p.setFont(l.badgeFont);
        p.setPen(AppleColors::onAccent(pillFill));
        _lines->draw(p, pill, Qt::AlignCenter, badge);
    }
    if (!showsPreviewLine())
        return;

    if (_config.marker) {
        int mx = l.markerX;
        paintAppGlyph(p, QRectF(mx, l.subtitleBaseline - 12, 14, 14), _config.marker->glyph, 14, _config.marker->color);
        if (_config.marker->doubled) {
            mx += 5;
            paintAppGlyph(p, QRectF(mx, l.subtitleBaseline - 12, 14, 14), _config.marker->glyph, 14,
                          _config.marker->color);
        }
    }
    if (_config.previewPrefix) {
        p.setFont(l.prefixFont);
        p.setPen(accent);
        drawLine(l.prefixX, l.subtitleBaseline, l.prefix);
    }
    p.setFont(l.previewFont);
    p.setPen(secondary);
    drawLine(l.previewX, l.subtitleBaseline, l.preview);
}

void ChatListRow::setHovered(bool hovered)
{
    if (_hovered == hovered)
        return;
    _hovered = hovered;
    update();
}

void ChatListRow::enterEvent(QEnterEvent*)
{
    setHovered(true);
}

void ChatListRow::leaveEvent(QEvent*)
{
    setHovered(false);
}

void ChatListRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        if (!_config.contextMenu) {
            event->ignore();
            return;
        }
        event->accept();
        spawn(openMenu(event->globalPosition().toPoint()), "chat list row menu");
        return;
    }
    _pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ChatListRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tap = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    if (tap)
        Q_EMIT tapped();
}

QCoro::Task<void> ChatListRow::openMenu(QPoint globalPos)
{
    if (!_config.contextMenu)
        co_return;
    QPointer<ChatListRow> self(this);
    auto action = _config.contextMenu;
    _menuOpen = true;
    update();
    std::exception_ptr failure;
    try {
        co_await action(globalPos);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        self->_menuOpen = false;
        self->update();
    }
    if (failure)
        std::rethrow_exception(failure);
}

QString chatListInitial(const QString& title)
{
    if (title.isEmpty())
        return QStringLiteral("?");
    // A character outside the basic plane takes two code units.
    const qsizetype length = title.at(0).isHighSurrogate() && title.size() > 1 ? 2 : 1;
    return title.left(length).toUpper();
}

TextStyle chatListHeaderTitleStyle(const TextTheme& theme)
{
    TextStyle style = theme.titleSmall;
    style.weight = 700;
    style.size = 14;
    return style;
}

ChatListAvatar::ChatListAvatar(ChatListAvatarConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config))
{
    setFixedSize(40, 40);
    if (_config.isAgent)
        _agent = new AssistantAvatar(40, _config.agentId, std::nullopt, this);
}

void ChatListAvatar::setConfig(const ChatListAvatarConfig& config)
{
    if (config == _config)
        return;
    const bool otherAgent = config.isAgent != _config.isAgent || config.agentId != _config.agentId;
    _config = config;
    if (otherAgent) {
        delete std::exchange(_agent, nullptr);
        if (_config.isAgent) {
            _agent = new AssistantAvatar(40, _config.agentId, std::nullopt, this);
            _agent->setVisible(_image.isNull());
        }
    }
    update();
}

void ChatListAvatar::setImage(const QImage& image)
{
    _image = image;
    // A drawn image covers the agent avatar too.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setVisible(_image.isNull());
    update();
}

void ChatListAvatar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF circle(0, 0, 40, 40);
    if (!_image.isNull()) {
        QPainterPath clip;
        clip.addEllipse(circle);
        p.setClipPath(clip);
        const QImage scaled = _image.scaled(80, 80, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawImage(circle, scaled, QRectF((scaled.width() - 80) / 2.0, (scaled.height() - 80) / 2.0, 80, 80));
        return;
    }
    if (_config.isAgent)
        return; // the assistant avatar draws itself
    const AppTokens& tokens = currentTokens();
    p.setPen(Qt::NoPen);
    if (_config.isMail) {
        const QColor accent = tokens.color(ColorRole::Accent);
        paintFilledDisc(p, circle, withOpacity(accent, 0.20));
        paintAppGlyph(p, circle, glyphs::kMail, 16, accent);
        return;
    }
    paintFilledDisc(p, circle, tokens.ink(10));
    p.setFont(chatRowFont(13, AppleTypography::semibold()));
    p.setPen(tokens.ink(80));
    p.drawText(circle, Qt::AlignCenter, _config.initial);
}

} // namespace tolvik

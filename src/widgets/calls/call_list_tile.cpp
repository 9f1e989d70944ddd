#include "widgets/calls/call_list_tile.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tolvik {
namespace {

constexpr int kCallTileInset = 10;
constexpr int kCallTileMenuInset = 40;
constexpr int kCallTileGap = 12;
constexpr int kCallTileVertical = 8;
constexpr int kCallTileLineGap = 2;
constexpr int kCallTileMenuButton = 28;
constexpr int kCallTileMenuEdge = 8;
constexpr char32_t kCallTileMoreGlyph = 0xE0B6; // horizontal ellipsis

QFont callTileFont(double size, int weight)
{
    TextStyle style = AppleTypography::bodyStyle();
    style.size = size;
    style.weight = weight;
    style.letterSpacing = 0;
    return style.toFont();
}

// The menu button: always laid out, drawn only while the row shows it.
class CallTileMenuButton final : public AppIconButton
{
public:
    CallTileMenuButton(const QString& tooltip, QWidget* parent) : AppIconButton(kCallTileMoreGlyph, tooltip, parent) {}
    void setShown(bool shown)
    {
        if (_shown == shown)
            return;
        _shown = shown;
        update();
    }
    bool shown() const { return _shown; }

protected:
    double paintOpacity() const override { return _shown ? AppIconButton::paintOpacity() : 0.0; }

private:
    bool _shown = false;
};

} // namespace

CallListToneColors callListToneColors(CallListTone tone, const AppTokens& tokens)
{
    const QColor success = tokens.colors.success;
    const QColor danger = tokens.color(ColorRole::Error);
    switch (tone) {
    case CallListTone::live:
        return {success, success, withOpacity(success, 0.6), withOpacity(success, 0.2)};
    case CallListTone::waiting:
        return {tokens.colors.warning, tokens.ink(80), tokens.ink(30), std::nullopt};
    case CallListTone::missed:
        return {std::nullopt, danger, danger, std::nullopt};
    case CallListTone::plain:
        break;
    }
    return {std::nullopt, tokens.ink(80), tokens.ink(30), std::nullopt};
}

void paintCallListAvatar(QPainter& painter, const QRectF& box, const CallListAvatar& avatar, const AppTokens& tokens)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor onAccent = tokens.color(ColorRole::OnAccent);
    if (avatar.color) {
        painter.setBrush(*avatar.color);
        painter.drawRoundedRect(box, tokens.radii.medium, tokens.radii.medium);
        if (avatar.icon) {
            paintAppGlyph(painter, box, avatar.icon, 16, onAccent);
        } else if (!avatar.label.isEmpty()) {
            painter.setFont(callTileFont(14, 700));
            painter.setPen(onAccent);
            painter.drawText(box, Qt::AlignCenter, avatar.label);
        } else {
            painter.setBrush(onAccent);
            painter.drawEllipse(QRectF(box.center() - QPointF(4, 4), QSizeF(8, 8)));
        }
        painter.restore();
        return;
    }
    painter.setBrush(tokens.ink(8));
    painter.drawEllipse(box);
    const QColor mark = avatar.live ? tokens.colors.success : tokens.ink(40);
    if (avatar.icon)
        paintAppGlyph(painter, box, avatar.icon, 16, mark);
    if (avatar.live && avatar.liveDot) {
        painter.setBrush(tokens.colors.success);
        // On the top right, over the circle's edge.
        painter.drawEllipse(QRectF(box.right() - 8, box.top(), 8, 8));
    }
    painter.restore();
}

CallListTile::CallListTile(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("callListTile"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(kHeight);
}

CallListTile::~CallListTile() = default;

void CallListTile::setInputs(CallListTileInputs inputs)
{
    if (inputs == _in)
        return;
    const bool menuChanged = inputs.menuItems != _in.menuItems || inputs.menuLabel != _in.menuLabel;
    _in = std::move(inputs);
    setCursor(_in.tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (menuChanged)
        rebuildMenu();
    updateGeometry();
    placeChildren();
    update();
}

void CallListTile::setContent(CallListAvatar leading, QString title, QString subtitle, QString time)
{
    CallListTileInputs next = _in;
    next.leading = std::move(leading);
    next.title = std::move(title);
    next.subtitle = std::move(subtitle);
    next.meta = time.isEmpty() ? QList<CallListMeta>{} : QList<CallListMeta>{CallListMeta{0, std::move(time)}};
    setInputs(std::move(next));
}

void CallListTile::setTappable(bool tappable)
{
    CallListTileInputs next = _in;
    next.tappable = tappable;
    setInputs(std::move(next));
}

void CallListTile::setTrailing(QWidget* trailing)
{
    if (_trailing == trailing)
        return;
    if (_trailing) {
        _trailing->removeEventFilter(this);
        // Gone from sight at once, not only when the deletion comes round.
        _trailing->hide();
        _trailing->deleteLater();
    }
    _trailing = trailing;
    if (_trailing) {
        _trailing->setParent(this);
        _trailing->installEventFilter(this);
        _trailing->show();
    }
    placeChildren();
    update();
}

int CallListTile::rightInset() const
{
    return _in.menuItems.isEmpty() ? kCallTileInset : kCallTileMenuInset;
}

AnchoredMenu* CallListTile::menu() const
{
    return _menu;
}

AppIconButton* CallListTile::menuButton() const
{
    return _menu ? qobject_cast<AppIconButton*>(_menu->trigger()) : nullptr;
}

bool CallListTile::menuButtonShown() const
{
    return _menu && (_hovered || _focused || _menu->isOpen());
}

QStringList CallListTile::drawnLines() const
{
    QStringList lines{_in.title};
    QStringList meta;
    for (const CallListMeta& piece : _in.meta)
        meta.append(piece.text);
    lines.append(meta.join(QLatin1Char(' ')));
    if (!_in.subtitle.isEmpty())
        lines.append(_in.subtitle);
    if (!_in.error.isEmpty())
        lines.append(_in.error);
    return lines;
}

int CallListTile::contentHeight() const
{
    const QFontMetrics title(callTileFont(14, 500));
    const QFontMetrics small(callTileFont(12, 400));
    int height = title.height() + kCallTileLineGap + small.height();
    if (!_in.subtitle.isEmpty())
        height += kCallTileLineGap + small.height();
    if (!_in.error.isEmpty())
        height += kCallTileLineGap + small.height();
    return std::max(kHeight, height + 2 * kCallTileVertical);
}

QSize CallListTile::sizeHint() const
{
    return {320, contentHeight()};
}

QSize CallListTile::minimumSizeHint() const
{
    return {kCallTileInset + kAvatarSize + kCallTileGap + rightInset(), contentHeight()};
}

void CallListTile::rebuildMenu()
{
    if (_menu) {
        _menu->close();
        _menu->deleteLater();
        _menu = nullptr;
    }
    if (_in.menuItems.isEmpty())
        return;
    QPointer<CallListTile> self(this);
    const QString tooltip = _in.menuLabel;
    AnchoredMenuOptions options;
    options.side = MenuSide::bottom;
    options.align = MenuAlign::end;
    options.width = kMenuWidth;
    options.onOpenChanged = [self](bool) {
        if (self)
            self->refreshMenuButton();
    };
    _menu = new AnchoredMenu(
        [self, tooltip](AnchoredMenuController& controller) -> QWidget* {
            auto* button = new CallTileMenuButton(tooltip, nullptr);
            button->setObjectName(QStringLiteral("callListTileMenuButton"));
            button->setBoxSize(kCallTileMenuButton);
            if (self)
                button->installEventFilter(self);
            QObject::connect(button, &AppInteraction::tapped, button, [&controller] { controller.toggle(); });
            return button;
        },
        [self](AnchoredMenuController& controller) {
            if (!self)
                return QList<QWidget*>();
            return menuChoiceRows(self->_in.menuItems, controller, QStringLiteral("callListTileMenuRow"),
                                    [self](const QString& id) {
                                        if (self)
                                            Q_EMIT self->menuItemChosen(id);
                                    });
        },
        options, this);
    _menu->setObjectName(QStringLiteral("callListTileMenu"));
    _menu->show();
    refreshMenuButton();
}

void CallListTile::placeChildren()
{
    int right = width() - rightInset();
    if (_menu) {
        const QSize size = _menu->sizeHint();
        _menu->setGeometry(width() - kCallTileMenuEdge - size.width(), (height() - size.height()) / 2, size.width(),
                           size.height());
    }
    if (_trailing) {
        const QSize size = _trailing->sizeHint();
        _trailing->setGeometry(right - size.width(), (height() - size.height()) / 2, size.width(), size.height());
    }
}

void CallListTile::refreshMenuButton()
{
    if (auto* button = dynamic_cast<CallTileMenuButton*>(menuButton()))
        button->setShown(menuButtonShown());
}

void CallListTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppTokens tokens = currentTokens();
    const CallListToneColors colors = callListToneColors(_in.tone, tokens);
    const double radius = tokens.radii.medium;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = colors.tint ? withOpacity(*colors.tint, 0.1) : QColor(Qt::transparent);
    if (_in.tappable && _hovered && !colors.tint)
        fill = tokens.ink(5);
    painter.setPen(colors.border ? QPen(*colors.border, 1) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, radius, radius);

    const QRectF avatar(kCallTileInset, (height() - kAvatarSize) / 2.0, kAvatarSize, kAvatarSize);
    paintCallListAvatar(painter, avatar, _in.leading, tokens);

    const int left = kCallTileInset + kAvatarSize + kCallTileGap;
    int right = width() - rightInset();
    if (_trailing)
        right = _trailing->geometry().left() - kCallTileGap;
    const int columnWidth = std::max(0, right - left);
    const QFont titleFont = callTileFont(14, 500);
    const QFont smallFont = callTileFont(12, 400);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics smallMetrics(smallFont);
    const int block = contentHeight() - 2 * kCallTileVertical;
    const int naturalBlock = std::min(block, titleMetrics.height() + kCallTileLineGap + smallMetrics.height()
                                                 + (_in.subtitle.isEmpty() ? 0 : kCallTileLineGap + smallMetrics.height())
                                                 + (_in.error.isEmpty() ? 0 : kCallTileLineGap + smallMetrics.height()));
    int y = (height() - naturalBlock) / 2;

    painter.setFont(titleFont);
    painter.setPen(colors.title);
    painter.drawText(QRect(left, y, columnWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(_in.title, Qt::ElideRight, columnWidth));
    y += titleMetrics.height() + kCallTileLineGap;

    painter.setFont(smallFont);
    int x = left;
    for (const CallListMeta& piece : _in.meta) {
        if (x >= right)
            break;
        if (piece.icon) {
            paintAppGlyph(painter, QRectF(x, y + (smallMetrics.height() - 12) / 2.0, 12, 12), piece.icon, 12,
                          colors.line);
            x += 12 + 4;
        }
        if (!piece.text.isEmpty()) {
            const int room = std::max(0, right - x);
            const QString text = smallMetrics.elidedText(piece.text, Qt::ElideRight, room);
            painter.setPen(colors.line);
            painter.drawText(QRect(x, y, room, smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
            x += smallMetrics.horizontalAdvance(text) + 8;
        }
    }
    y += smallMetrics.height();
    if (!_in.subtitle.isEmpty()) {
        y += kCallTileLineGap;
        painter.setPen(tokens.ink(25));
        painter.drawText(QRect(left, y, columnWidth, smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         smallMetrics.elidedText(_in.subtitle, Qt::ElideRight, columnWidth));
        y += smallMetrics.height();
    }
    if (!_in.error.isEmpty()) {
        y += kCallTileLineGap;
        painter.setPen(tokens.color(ColorRole::Error));
        painter.drawText(QRect(left, y, columnWidth, smallMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         smallMetrics.elidedText(_in.error, Qt::ElideRight, columnWidth));
    }
}

void CallListTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (_in.tappable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

void CallListTile::contextMenuEvent(QContextMenuEvent* event)
{
    if (!_menu) {
        event->ignore();
        return;
    }
    // At the pointer, in the trigger's window.
    _menu->open(mapTo(window(), event->pos()));
    event->accept();
}

void CallListTile::enterEvent(QEnterEvent* event)
{
    _hovered = true;
    refreshMenuButton();
    update();
    QWidget::enterEvent(event);
}

void CallListTile::leaveEvent(QEvent* event)
{
    _hovered = false;
    refreshMenuButton();
    update();
    QWidget::leaveEvent(event);
}

void CallListTile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

bool CallListTile::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        _focused = event->type() == QEvent::FocusIn;
        refreshMenuButton();
    }
    return QWidget::eventFilter(watched, event);
}

CallJoinButton::CallJoinButton(QString label, QWidget* parent) : AppInteraction(parent), _label(std::move(label))
{
    setObjectName(QStringLiteral("callJoinButton"));
    setAccessibleName(_label);
    connect(this, &AppInteraction::tapped, this, [this] {
        if (_actionable)
            Q_EMIT joinRequested();
    });
}

void CallJoinButton::setLabel(QString label)
{
    _label = std::move(label);
    setAccessibleName(_label);
    updateGeometry();
    update();
}

void CallJoinButton::setPrimary(bool primary)
{
    _primary = primary;
    update();
}

void CallJoinButton::setActionable(bool actionable)
{
    _actionable = actionable;
    update();
}

QSize CallJoinButton::contentSize() const
{
    TextStyle style = AppleTypography::captionStyle();
    style.weight = 600;
    const QFontMetrics metrics(style.toFont());
    return {metrics.horizontalAdvance(_label) + 24, metrics.height() + 10};
}

void CallJoinButton::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens tokens = currentTokens();
    const QColor success = tokens.colors.success;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (_primary)
        painter.setBrush(success);
    else if (state.hovered || state.pressed || state.focused)
        painter.setBrush(withOpacity(success, 0.1));
    else
        painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, tokens.radii.small, tokens.radii.small);
    TextStyle style = AppleTypography::captionStyle();
    style.weight = 600;
    painter.setFont(style.toFont());
    painter.setPen(_primary ? tokens.color(ColorRole::OnAccent) : success);
    painter.drawText(box, Qt::AlignCenter, _label);
}

CallLensSectionHeader::CallLensSectionHeader(QString label, QWidget* parent) : QWidget(parent), _label(std::move(label))
{
    setObjectName(QStringLiteral("callLensSectionHeader"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CallLensSectionHeader::setLabel(QString label)
{
    _label = std::move(label);
    update();
}

QSize CallLensSectionHeader::sizeHint() const
{
    QFont font = callTileFont(10, 600);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    return {QFontMetrics(font).horizontalAdvance(shownText()) + 20, QFontMetrics(font).height() + 12};
}

void CallLensSectionHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QFont font = callTileFont(10, 600);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    painter.setFont(font);
    painter.setPen(currentTokens().ink(30));
    // Set a little apart from the row above.
    painter.drawText(rect().adjusted(kCallTileInset, 8, -kCallTileInset, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     shownText());
}

} // namespace tolvik

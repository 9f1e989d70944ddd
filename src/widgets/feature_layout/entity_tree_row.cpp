#include "widgets/feature_layout/entity_tree_row.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_spacing.h"
#include "core/theme/apple_theme.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/entity_hover_preview.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/gesture.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tolvik {
namespace {

constexpr char32_t kTreeChevronDown = 0xE06D;
constexpr char32_t kTreeChevronRight = 0xE06F;
constexpr char32_t kTreeLock = 0xE10B;
constexpr int kTreeRowMinHeight = 36;
constexpr int kTreeGap = 6;
constexpr double kTreeFadeWidth = 40;

TextStyle treeTitleStyle()
{
    return AppleTypography::role(500, 14).withLineHeight(1.25);
}

// The lock after the leading mark of a private item.
class EntityTreeLockMark : public QWidget
{
public:
    explicit EntityTreeLockMark(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("entity-tree-lock"));
        setAccessibleName(QStringLiteral("Private draft"));
        setFixedSize(12, 12);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintAppGlyph(p, QRectF(rect()), kTreeLock, 12, currentTokens().ink(30));
    }
};

QSize treeHintOf(const QWidget* w)
{
    if (!w)
        return {0, 0};
    const QSize s = w->sizeHint();
    return s.isValid() ? s : w->size();
}

} // namespace

bool entityTreeControlsWaitForHover(const QWidget* context)
{
    return isDesktopWidth(context);
}

// ---- DisclosureCaret

DisclosureCaret::DisclosureCaret(QWidget* parent) : AppInteraction(parent)
{
    setObjectName(QStringLiteral("entity-tree-caret"));
    setTouchTarget(false);
    // A node without children has nothing to fold.
    setTapAvailable(false);
    connect(this, &AppInteraction::tapped, this, &DisclosureCaret::toggleRequested);
    refreshLabel();
}

void DisclosureCaret::setHasChildren(bool hasChildren)
{
    if (_hasChildren == hasChildren)
        return;
    _hasChildren = hasChildren;
    setTapAvailable(_hasChildren);
    refreshLabel();
}

void DisclosureCaret::setExpanded(bool expanded)
{
    _expanded = expanded;
    refreshLabel();
    update();
}

void DisclosureCaret::setTitle(const QString& title)
{
    _title = title;
    refreshLabel();
}

void DisclosureCaret::setRowHovered(bool rowHovered)
{
    if (_rowHovered == rowHovered)
        return;
    _rowHovered = rowHovered;
    update();
}

void DisclosureCaret::refreshLabel()
{
    if (!_hasChildren) {
        setAccessibleName(QString());
        return;
    }
    setAccessibleName((_expanded ? QStringLiteral("Collapse ") : QStringLiteral("Expand ")) + _title);
}

int DisclosureCaret::boxWidth() const
{
    return isDesktopWidth(this) ? 16 : 32;
}

QColor DisclosureCaret::glyphColor() const
{
    const AppInteractionState s = state();
    return currentTokens().ink(_rowHovered || s.hovered || s.pressed ? 60 : 25);
}

QSize DisclosureCaret::contentSize() const
{
    if (!_hasChildren)
        return {boxWidth(), 16};
    return {boxWidth(), isDesktopWidth(this) ? 16 : 36};
}

void DisclosureCaret::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState&)
{
    if (!_hasChildren)
        return;
    paintAppGlyph(painter, box, _expanded ? kTreeChevronDown : kTreeChevronRight, 16, glyphColor());
    paintFocusRing(painter, box, currentTokens().radii.small, currentTokens(), focusProgress());
}

// ---- FadingLabel

FadingLabel::FadingLabel(const QString& title, QWidget* parent) : QWidget(parent), _title(title)
{
    setObjectName(QStringLiteral("fading-label"));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void FadingLabel::setTitle(const QString& title)
{
    _title = title;
    updateGeometry();
    update();
}

void FadingLabel::setColor(const QColor& color)
{
    _color = color;
    update();
}

QFont FadingLabel::textFont() const
{
    return treeTitleStyle().toFont();
}

double FadingLabel::fadeStop(double width)
{
    if (width <= kTreeFadeWidth)
        return 0;
    return (width - kTreeFadeWidth) / width;
}

QSize FadingLabel::sizeHint() const
{
    const QFontMetricsF fm(textFont());
    return {int(std::ceil(fm.horizontalAdvance(_title))), int(std::ceil(treeTitleStyle().lineHeightPx()))};
}

void FadingLabel::paintEvent(QPaintEvent*)
{
    if (width() <= 0 || height() <= 0)
        return;
    // Draw the text into a layer, then cut it with the fading mask.
    QImage layer(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(devicePixelRatioF());
    layer.fill(Qt::transparent);
    {
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::TextAntialiasing);
        lp.setFont(textFont());
        lp.setPen(_color.isValid() ? _color : currentTokens().ink(70));
        lp.drawText(QRectF(0, 0, 1e6, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, _title);
        lp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient mask(0, 0, width(), 0);
        mask.setColorAt(0, Qt::black);
        mask.setColorAt(fadeStop(width()), Qt::black);
        mask.setColorAt(1, Qt::transparent);
        lp.fillRect(rect(), mask);
    }
    QPainter p(this);
    p.drawImage(QPointF(0, 0), layer);
}

// ---- RevealOnHover

RevealOnHover::RevealOnHover(QWidget* child, QWidget* parent)
    : QWidget(parent), _child(child), _effect(new QGraphicsOpacityEffect(this))
{
    setObjectName(QStringLiteral("reveal-on-hover"));
    if (_child)
        _child->setParent(this);
    _effect->setOpacity(1.0);
    setGraphicsEffect(_effect);
}

void RevealOnHover::setRevealed(bool visible)
{
    _revealed = visible;
    _effect->setOpacity(visible ? 1.0 : 0.0);
    setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    if (_child) {
        _child->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
        for (QWidget* w : _child->findChildren<QWidget*>())
            w->setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
    }
}

QSize RevealOnHover::sizeHint() const
{
    return treeHintOf(_child);
}

void RevealOnHover::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (_child)
        _child->setGeometry(rect());
}

// ---- EntityTreeRow

EntityTreeRow::EntityTreeRow(QWidget* parent)
    : AppInteraction(parent), _caret(new DisclosureCaret(this)), _fading(new FadingLabel(QString(), this))
{
    setObjectName(QStringLiteral("entity-tree-row"));
    setFillWidth(true);
    setTouchTarget(false);
    setMouseTracking(true);
    _fading->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &AppInteraction::stateChanged, this, [this] { refresh(); });
    connect(_caret, &DisclosureCaret::toggleRequested, this, &EntityTreeRow::expandToggled);
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { refresh(); });
    // The keyboard can reach the composer before the row (Shift+Tab): it shows then, and hides
    // again when the focus leaves it. Its own focus events do not come through the row.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (_composer && ((old && _composer->isAncestorOf(old)) || (now && _composer->isAncestorOf(now))))
            refresh();
    });
    refresh();
}

EntityTreeRow::~EntityTreeRow() = default;

void EntityTreeRow::setDepth(int depth)
{
    _depth = std::max(0, depth);
    relayout();
}

void EntityTreeRow::setTitle(const QString& title)
{
    _fading->setTitle(title);
    _caret->setTitle(title);
    setAccessibleName(title);
    relayout();
}

void EntityTreeRow::adopt(QWidget*& slot, QWidget* widget)
{
    delete slot;
    slot = widget;
    if (slot) {
        slot->setParent(this);
        slot->installEventFilter(this);
        slot->show();
    }
}

void EntityTreeRow::setLeading(QWidget* leading)
{
    adopt(_leading, leading);
    if (_leading)
        _leading->setAttribute(Qt::WA_TransparentForMouseEvents);
    relayout();
}

void EntityTreeRow::setPrivate(bool isPrivate)
{
    _private = isPrivate;
    if (_private && !_lock) {
        _lock = new EntityTreeLockMark(this);
        _lock->show();
    } else if (!_private) {
        delete _lock;
        _lock = nullptr;
    }
    relayout();
}

void EntityTreeRow::setSelected(bool selected)
{
    _selected = selected;
    refresh();
}

void EntityTreeRow::setExpanded(bool expanded)
{
    _caret->setExpanded(expanded);
}

void EntityTreeRow::setHasChildren(bool hasChildren)
{
    _caret->setHasChildren(hasChildren);
    relayout();
}

void EntityTreeRow::setDimmed(bool dimmed)
{
    _dimmed = dimmed;
    if (dimmed && !_dimEffect) {
        _dimEffect = new QGraphicsOpacityEffect(this);
        _dimEffect->setOpacity(0.5);
        setGraphicsEffect(_dimEffect);
    } else if (!dimmed && _dimEffect) {
        setGraphicsEffect(nullptr); // deletes the effect
        _dimEffect = nullptr;
    }
}

void EntityTreeRow::setLabel(QWidget* label)
{
    adopt(_label, label);
    _fading->setVisible(!_label);
    relayout();
}

void EntityTreeRow::setTrailingStatus(QWidget* trailingStatus)
{
    adopt(_trailingStatus, trailingStatus);
    relayout();
}

void EntityTreeRow::setTrailing(QWidget* trailing)
{
    adopt(_trailing, trailing);
    relayout();
}

void EntityTreeRow::setChildComposer(QWidget* composer)
{
    delete _composer;
    _composer = composer ? new RevealOnHover(composer, this) : nullptr;
    if (_composer) {
        _composer->installEventFilter(this);
        _composer->show();
    }
    refresh();
}

void EntityTreeRow::setLongPressEnabled(bool enabled)
{
    if (enabled == (_longPress != nullptr))
        return;
    delete _longPress;
    _longPress = enabled ? new CoarseLongPress(this) : nullptr;
    if (_longPress)
        connect(_longPress, &CoarseLongPress::longPressed, this, &EntityTreeRow::longPressed);
}

void EntityTreeRow::setPreviewBuilder(std::function<QWidget*(QWidget*)> previewBuilder)
{
    delete _preview;
    _preview = previewBuilder ? new EntityHoverPreview(this, std::move(previewBuilder), EntityHoverPreview::Side::Right)
                              : nullptr;
}

void EntityTreeRow::setControlBuilder(std::function<QWidget*(bool)> controlBuilder)
{
    _controlBuilder = std::move(controlBuilder);
    rebuildControl();
    refresh();
}

bool EntityTreeRow::isDesktop() const
{
    return isDesktopWidth(this);
}

bool EntityTreeRow::active() const
{
    if (_hovered || state().focused)
        return true;
    const QWidget* f = QApplication::focusWidget();
    return f && f != this && isAncestorOf(f);
}

bool EntityTreeRow::hasHoverControls() const
{
    return _composer || _controlBuilder;
}

bool EntityTreeRow::hoverControlsVisible() const
{
    return !isDesktop() || active();
}

bool EntityTreeRow::hoverControlsInline() const
{
    if (!hasHoverControls())
        return false;
    return isDesktop() ? active() : _trailingStatus != nullptr;
}

QColor EntityTreeRow::titleColor() const
{
    if (_selected && isDesktop())
        return ThemeController::instance().theme().colorScheme.onSurface;
    return currentTokens().ink(_hovered ? 90 : 70);
}

QColor EntityTreeRow::backgroundFill() const
{
    if (_selected && isDesktop())
        return currentTokens().colors.selectedFill; // the chat list's active row fill
    if (_hovered || state().focused)
        return currentTokens().ink(5);
    return Qt::transparent;
}

QWidget* EntityTreeRow::titleArea() const
{
    return _label ? _label : static_cast<QWidget*>(_fading);
}

void EntityTreeRow::rebuildControl()
{
    _lastActive = active();
    // The keyboard's stop stays where it is: a control that has the focus is what the person is on.
    const QWidget* focus = QApplication::focusWidget();
    if (_built && focus && (focus == _built || _built->isAncestorOf(focus)))
        return;
    // Rebuilds come from the control's own focus events too: it goes after they are delivered.
    if (_built) {
        _built->removeEventFilter(this);
        _built->hide();
        _built->setParent(nullptr);
        _built->deleteLater();
    }
    _built = nullptr;
    if (_controlBuilder) {
        _built = _controlBuilder(_lastActive);
        if (_built) {
            _built->setParent(this);
            _built->installEventFilter(this);
            _built->show();
        }
    }
}

void EntityTreeRow::refresh()
{
    if (_controlBuilder && active() != _lastActive)
        rebuildControl();
    _caret->setRowHovered(_hovered);
    _fading->setColor(titleColor());
    if (_composer)
        _composer->setRevealed(hoverControlsVisible());
    relayout();
    update();
}

QSize EntityTreeRow::contentSize() const
{
    int h = kTreeRowMinHeight;
    for (const QWidget* w : std::initializer_list<const QWidget*>{_caret, _leading, _trailing, _trailingStatus})
        if (w)
            h = std::max(h, treeHintOf(w).height());
    h = std::max(h, treeHintOf(titleArea()).height() + 12);
    return {12 * _depth + 8 + 16 + 6 + 6 + 4, h};
}

void EntityTreeRow::relayout()
{
    const int h = height();
    const auto centreY = [h](int ih) { return (h - ih) / 2; };
    int x = 12 * _depth + 8;
    const QSize caretSize = treeHintOf(_caret);
    _caret->setGeometry(x, centreY(caretSize.height()), caretSize.width(), caretSize.height());
    x += caretSize.width() + kTreeGap;
    if (_leading) {
        const QSize s = treeHintOf(_leading);
        _leading->setGeometry(x, centreY(s.height()), s.width(), s.height());
        x += s.width();
    }
    if (_lock) {
        x += kTreeGap;
        _lock->move(x, centreY(12));
        x += 12;
    }
    x += kTreeGap;
    const int titleLeft = x;

    int right = width() - (isDesktop() ? 4 : 8);
    if (_trailingStatus) {
        const QSize s = treeHintOf(_trailingStatus);
        right -= s.width();
        _trailingStatus->setGeometry(right, centreY(s.height()), s.width(), s.height());
        right -= kTreeGap;
    }
    // The hover controls: the composer, then the built control, as one row of minimal width.
    const QSize composerSize = treeHintOf(_composer);
    const QSize builtSize = treeHintOf(_built);
    const int controlsWidth = composerSize.width() + builtSize.width();
    const bool inlineControls = hoverControlsInline();
    const auto placeControls = [&](int left) {
        if (_composer)
            _composer->setGeometry(left, centreY(composerSize.height()), composerSize.width(), composerSize.height());
        if (_built)
            _built->setGeometry(left + composerSize.width(), centreY(builtSize.height()), builtSize.width(),
                                builtSize.height());
    };
    if (hasHoverControls() && inlineControls) {
        right -= controlsWidth;
        placeControls(right);
        right -= kTreeGap;
    }
    if (_trailing) {
        const QSize s = treeHintOf(_trailing);
        right -= hoverControlsVisible() ? 8 : 16;
        right -= s.width();
        _trailing->setGeometry(right, centreY(s.height()), s.width(), s.height());
        right -= kTreeGap;
    }
    const int titleWidth = std::max(0, right - titleLeft);
    QWidget* title = titleArea();
    title->setGeometry(titleLeft, 6, titleWidth, std::max(0, h - 12));
    if (hasHoverControls() && !inlineControls) {
        placeControls(titleLeft + titleWidth - controlsWidth);
        if (_composer)
            _composer->raise();
        if (_built)
            _built->raise();
    }
}

void EntityTreeRow::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState&)
{
    const double r = AppleSpacing::inputBorderRadius();
    const QColor fill = backgroundFill();
    if (fill.alpha() != 0) {
        QPainterPath path;
        path.addRoundedRect(box, r, r);
        painter.fillPath(path, fill);
    }
    // The faint fill alone does not show where the keyboard is.
    paintFocusRing(painter, box, r, currentTokens(), focusProgress());
}

void EntityTreeRow::resizeEvent(QResizeEvent* event)
{
    AppInteraction::resizeEvent(event);
    relayout();
}

void EntityTreeRow::enterEvent(QEnterEvent* event)
{
    AppInteraction::enterEvent(event);
    _hovered = true;
    refresh();
}

void EntityTreeRow::leaveEvent(QEvent* event)
{
    AppInteraction::leaveEvent(event);
    _hovered = false;
    refresh();
}

void EntityTreeRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        Q_EMIT secondaryTapped(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    AppInteraction::mousePressEvent(event);
}

void EntityTreeRow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && isSignalConnected(QMetaMethod::fromSignal(&EntityTreeRow::doubleTapped))) {
        Q_EMIT doubleTapped();
        event->accept();
        return;
    }
    AppInteraction::mouseDoubleClickEvent(event);
}

bool EntityTreeRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window() && event->type() == QEvent::Resize)
        refresh();
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        refresh();
    else if (event->type() == QEvent::LayoutRequest && watched != window())
        relayout();
    return AppInteraction::eventFilter(watched, event);
}

// ---- EntityTreeGroupHeader

EntityTreeGroupHeader::EntityTreeGroupHeader(const QString& label, QWidget* icon, int count, bool collapsed,
                                             QWidget* parent)
    : AppInteraction(parent), _label(label), _icon(icon), _count(count), _collapsed(collapsed)
{
    setObjectName(QStringLiteral("entity-tree-group-header"));
    setAccessibleName(label);
    setFillWidth(true);
    setTouchTarget(false);
    if (_icon) {
        _icon->setParent(this);
        _icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        _icon->show();
    }
}

void EntityTreeGroupHeader::setCollapsed(bool collapsed)
{
    _collapsed = collapsed;
    update();
}

void EntityTreeGroupHeader::setCount(int count)
{
    _count = count;
    update();
}

QSize EntityTreeGroupHeader::contentSize() const
{
    return {8 + 16 + 6 + treeHintOf(_icon).width() + 6 + 6 + 4 + 20, kTreeRowMinHeight};
}

void EntityTreeGroupHeader::resizeEvent(QResizeEvent* event)
{
    AppInteraction::resizeEvent(event);
    if (_icon) {
        const QSize s = treeHintOf(_icon);
        _icon->setGeometry(8 + 16 + kTreeGap, (height() - s.height()) / 2, s.width(), s.height());
    }
}

void EntityTreeGroupHeader::enterEvent(QEnterEvent* event)
{
    AppInteraction::enterEvent(event);
    _hovered = true;
    update();
}

void EntityTreeGroupHeader::leaveEvent(QEvent* event)
{
    AppInteraction::leaveEvent(event);
    _hovered = false;
    update();
}

void EntityTreeGroupHeader::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState&)
{
    const AppTokens& tokens = currentTokens();
    if (_hovered) {
        const double r = AppleSpacing::inputBorderRadius();
        QPainterPath path;
        path.addRoundedRect(box, r, r);
        painter.fillPath(path, tokens.ink(5));
    }
    double x = box.left() + 8;
    const double cy = box.center().y();
    paintAppGlyph(painter, QRectF(x, cy - 8, 16, 16), _collapsed ? kTreeChevronRight : kTreeChevronDown, 16,
                  tokens.ink(25));
    x += 16 + kTreeGap + treeHintOf(_icon).width() + kTreeGap;

    const QFont countFont = AppleTypography::role(400, 10).toFont();
    const QString count = countText();
    const double countWidth = QFontMetricsF(countFont).horizontalAdvance(count);
    const double right = box.right() - 4;
    const double labelWidth = std::max(0.0, right - countWidth - kTreeGap - x);

    const QFont labelFont = treeTitleStyle().toFont();
    painter.setFont(labelFont);
    painter.setPen(tokens.ink(_hovered ? 90 : 70));
    painter.drawText(QRectF(x, box.top(), labelWidth, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(labelFont).elidedText(_label, Qt::ElideRight, labelWidth));
    painter.setFont(countFont);
    painter.setPen(tokens.ink(25));
    painter.drawText(QRectF(right - countWidth - 1, box.top(), countWidth + 1, box.height()),
                     Qt::AlignRight | Qt::AlignVCenter, count);
}

// ---- EntityTreeEmptyRow

EntityTreeEmptyRow::EntityTreeEmptyRow(int depth, const QString& message, QWidget* parent)
    : QWidget(parent), _depth(std::max(0, depth)), _message(message)
{
    setObjectName(QStringLiteral("entity-tree-empty-row"));
    setAccessibleName(message);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize EntityTreeEmptyRow::sizeHint() const
{
    const int h = std::max(kTreeRowMinHeight, int(std::ceil(treeTitleStyle().lineHeightPx())));
    return {leftPadding() + 4, h};
}

void EntityTreeEmptyRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = treeTitleStyle().toFont();
    p.setFont(font);
    p.setPen(currentTokens().ink(40));
    const double w = std::max(0, width() - leftPadding() - 4);
    p.drawText(QRectF(leftPadding(), 0, w, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(_message, Qt::ElideRight, w));
}

} // namespace tolvik

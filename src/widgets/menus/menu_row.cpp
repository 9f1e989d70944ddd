#include "widgets/menus/menu_row.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_spacing.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_placement.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <cmath>

namespace tolvik {
namespace {

constexpr double kMenuRowInsetX = 10;
constexpr double kMenuRowMarkGap = 8;
constexpr double kMenuRowSubtitleInsetY = 4;

QFont menuRowFont(int weight = 400)
{
    return AppleTypography::role(weight, 12).toFont();
}

} // namespace

MenuRow::MenuRow(const QString& label, QWidget* parent) : AppInteraction(parent), _label(label)
{
    setObjectName(QStringLiteral("menuRow"));
    setFillWidth(true);
    setTouchTarget(false);
    setAccessibleName(label);
    apply();
}

void MenuRow::setLabel(const QString& label)
{
    _label = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void MenuRow::setSubtitle(const QString& subtitle)
{
    _subtitle = subtitle;
    updateGeometry();
    update();
}

void MenuRow::setLeading(MenuMark mark)
{
    _leading = std::move(mark);
    updateGeometry();
    update();
}

void MenuRow::setTrailing(MenuMark mark)
{
    _trailing = std::move(mark);
    updateGeometry();
    update();
}

void MenuRow::setSelected(bool selected)
{
    _selected = selected;
    update();
}

void MenuRow::setRowEnabled(bool enabled)
{
    _rowEnabled = enabled;
    apply();
}

void MenuRow::setDestructive(bool destructive)
{
    _destructive = destructive;
    update();
}

void MenuRow::setExtraPadding(double extra)
{
    _extraPadding = extra;
    updateGeometry();
}

void MenuRow::setMinimumRowHeight(int height)
{
    _minimumRowHeight = height;
    updateGeometry();
}

void MenuRow::apply()
{
    // No tap while disabled, so neither clicks nor Enter reach it.
    setTapAvailable(_rowEnabled);
}

bool MenuRow::highlighted() const
{
    const AppInteractionState s = state();
    return _rowEnabled && (s.hot() || s.focused);
}

QColor MenuRow::inkFor(const AppTokens& tokens, bool enabled, bool destructive, bool highlighted, bool selected)
{
    if (!enabled)
        return tokens.ink(InkStep::ink25);
    if (destructive)
        return tokens.colors.destructive;
    return tokens.ink(highlighted || selected ? InkStep::ink90 : InkStep::ink60);
}

QColor MenuRow::ink() const
{
    return inkFor(currentTokens(), _rowEnabled, _destructive, highlighted(), _selected);
}

QFont MenuRow::labelFont() const
{
    return menuRowFont();
}

QSize MenuRow::contentSize() const
{
    const int minHeight = _minimumRowHeight > 0 ? _minimumRowHeight : menuRowMinHeight(this);
    const QFontMetricsF metrics(labelFont());
    double textHeight = metrics.height();
    if (!_subtitle.isEmpty())
        textHeight += metrics.height() + 2 * kMenuRowSubtitleInsetY;
    double width = 2 * kMenuRowInsetX + metrics.horizontalAdvance(_label);
    if (!_leading.isNone())
        width += _leading.size + kMenuRowMarkGap;
    if (!_trailing.isNone())
        width += _trailing.size + kMenuRowMarkGap;
    const double height = std::max<double>(minHeight + 2 * _extraPadding, textHeight);
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void MenuRow::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState&)
{
    const AppTokens tokens = currentTokens();
    const QColor color = ink();
    if (highlighted()) {
        const double radius = AppleSpacing::inputBorderRadius();
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.ink(InkStep::ink05));
        painter.drawRoundedRect(box, radius, radius);
    }
    QRectF inner = box.adjusted(kMenuRowInsetX, 0, -kMenuRowInsetX, 0);
    if (!_leading.isNone()) {
        _leading.draw(painter, QRectF(inner.left(), inner.top(), _leading.size, inner.height()), color);
        inner.setLeft(inner.left() + _leading.size + kMenuRowMarkGap);
    }
    if (!_trailing.isNone()) {
        _trailing.draw(painter, QRectF(inner.right() - _trailing.size, inner.top(), _trailing.size, inner.height()),
                       color);
        inner.setRight(inner.right() - _trailing.size - kMenuRowMarkGap);
    }
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    if (_subtitle.isEmpty()) {
        painter.setPen(color);
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(_label, Qt::ElideRight, inner.width()));
        return;
    }
    const double lineHeight = metrics.height();
    const double top = inner.center().y() - lineHeight;
    painter.setPen(color);
    painter.drawText(QRectF(inner.left(), top, inner.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(_label, Qt::ElideRight, inner.width()));
    painter.setPen(tokens.colors.secondaryLabel);
    painter.drawText(QRectF(inner.left(), top + lineHeight, inner.width(), lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(_subtitle, Qt::ElideRight, inner.width()));
}

void MenuRow::showEvent(QShowEvent* event)
{
    AppInteraction::showEvent(event);
    // A selected row takes the focus once it is on screen, so the menu opens on the current choice.
    if (_askedFocus || !_selected || !_rowEnabled || !isInteractive())
        return;
    _askedFocus = true;
    QTimer::singleShot(0, this, [self = QPointer<MenuRow>(this)] {
        if (self && self->isVisible() && self->focusPolicy() != Qt::NoFocus)
            self->setFocus(Qt::OtherFocusReason);
    });
}

MenuLabel::MenuLabel(const QString& text, QWidget* parent) : QWidget(parent), _text(text)
{
    setObjectName(QStringLiteral("menuLabel"));
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    repaintOnThemeChange(this);
}

QSize MenuLabel::sizeHint() const
{
    const QFontMetricsF metrics(menuRowFont(600));
    return QSize(int(std::ceil(metrics.horizontalAdvance(_text) + 20)), int(std::ceil(metrics.height() + 12)));
}

void MenuLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = menuRowFont(600);
    painter.setFont(font);
    painter.setPen(currentTokens().ink(InkStep::ink90));
    const QRectF box = QRectF(rect()).adjusted(10, 6, -10, -6);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(_text, Qt::ElideRight, box.width()));
}

MenuSeparator::MenuSeparator(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("menuSeparator"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    repaintOnThemeChange(this);
}

QSize MenuSeparator::sizeHint() const
{
    return QSize(1, int(std::ceil(AppleSpacing::borderWidthThin() + 8)));
}

void MenuSeparator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const double thickness = AppleSpacing::borderWidthThin();
    painter.fillRect(QRectF(0, 4, width(), thickness), currentTokens().colors.separator);
}

QList<QWidget*> menuChoiceRows(const QList<MenuChoice>& choices, AnchoredMenuController& controller,
                               const QString& rowName, std::function<void(const QString& id)> chosen)
{
    QList<QWidget*> rows;
    for (const MenuChoice& choice : choices) {
        if (choice.separator) {
            rows.append(new MenuSeparator());
            continue;
        }
        auto* row = new MenuRow(choice.label);
        row->setObjectName(rowName);
        row->setDestructive(choice.destructive);
        QObject::connect(row, &AppInteraction::tapped, row, [&controller, chosen, id = choice.id] {
            controller.close();
            if (chosen)
                chosen(id);
        });
        rows.append(row);
    }
    return rows;
}

} // namespace tolvik

#include "widgets/menus/rail_section.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr char32_t kRailSectionOpen = 0xE06D;
constexpr char32_t kRailSectionClosed = 0xE06F;

TextStyle railHeadingStyle(const AppTokens& tokens)
{
    return typeRole(tokens.typography, 600, AppFontSizes::caption());
}

} // namespace

RailSectionHeader::RailSectionHeader(const QString& title, bool collapsed, QWidget* parent)
    : AppInteraction(parent), _title(title), _collapsed(collapsed)
{
    setObjectName(QStringLiteral("railSection.header"));
    setFillWidth(true);
    setTouchTarget(false);
    setAccessibleName(title);
}

void RailSectionHeader::setCollapsed(bool collapsed)
{
    if (_collapsed == collapsed)
        return;
    _collapsed = collapsed;
    update();
}

QSize RailSectionHeader::contentSize() const
{
    return QSize(120, 28);
}

void RailSectionHeader::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    const QColor ink = tokens.ink(state.hot() ? InkStep::ink70 : InkStep::ink50);
    const QRectF chevron(box.left() + 4, box.center().y() - 6, 12, 12);
    paintAppGlyph(painter, chevron, _collapsed ? kRailSectionClosed : kRailSectionOpen, 12, ink);
    const TextStyle style = railHeadingStyle(tokens);
    painter.setFont(style.toFont());
    painter.setPen(ink);
    const QRectF text = box.adjusted(22, 0, -4, 0);
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(painter.font()).elidedText(_title.toUpper(), Qt::ElideRight, text.width()));
}

RailSection::RailSection(const QString& title, bool collapsed, QWidget* child, QWidget* parent)
    : QWidget(parent), _collapsed(collapsed), _child(child)
{
    setObjectName(QStringLiteral("railSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    _header = new RailSectionHeader(title, collapsed, this);
    column->addWidget(_header);
    connect(_header, &AppInteraction::tapped, this, &RailSection::toggled);
    if (_child) {
        _child->setParent(this);
        column->addWidget(_child);
        _child->setVisible(!collapsed);
    }
}

void RailSection::setCollapsed(bool collapsed)
{
    _collapsed = collapsed;
    _header->setCollapsed(collapsed);
    if (_child)
        _child->setVisible(!collapsed);
}

RailFiltersHeading::RailFiltersHeading(const QString& title, bool resettable, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("railFiltersHeading"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 0, 0);
    row->setSpacing(4);
    auto* label = new QLabel(title.toUpper(), this);
    label->setObjectName(QStringLiteral("railFiltersHeading.title"));
    const AppTokens& tokens = currentTokens();
    label->setFont(railHeadingStyle(tokens).toFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, tokens.ink(InkStep::ink50));
    label->setPalette(palette);
    row->addWidget(label, 1);
    setResettable(resettable);
}

void RailFiltersHeading::setResettable(bool resettable)
{
    if (resettable == (_reset != nullptr))
        return;
    if (!resettable) {
        delete _reset;
        _reset = nullptr;
        return;
    }
    // A link-style text button: stronger ink while hovered or pressed, a button to accessibility.
    _reset = new AppButton(QStringLiteral("Reset"), this);
    _reset->setObjectName(QStringLiteral("railFiltersHeading.reset"));
    _reset->setVariant(AppButtonVariant::ghost);
    _reset->setSize(AppButtonSize::xs);
    connect(_reset, &AppInteraction::tapped, this, &RailFiltersHeading::resetRequested);
    layout()->addWidget(_reset);
}

AppButton* RailFiltersHeading::resetButton() const
{
    return _reset;
}

} // namespace tolvik

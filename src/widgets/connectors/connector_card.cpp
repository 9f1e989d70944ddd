#include "widgets/connectors/connector_card.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/settings/settings_card.h"
#include "widgets/ui/text/app_label.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvik {

ConnectorCard::ConnectorCard(const QList<QWidget*>& rows, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("connector-card"));
    auto* box = new QWidget;
    _column = new QVBoxLayout(box);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new SettingsCard(box, this));
    setRows(rows);
}

void ConnectorCard::setRows(const QList<QWidget*>& rows)
{
    discardLayoutItems(_column);
    _rows = rows;
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0)
            _column->addWidget(new SettingsDivider(SettingsDividerInset::none));
        _column->addWidget(rows[i]);
    }
}

void paintConnectorCardSlice(QPainter& painter, const QRectF& box, bool first, bool last)
{
    const AppTokens& tokens = currentTokens();
    const double r = tokens.spacing.cardBorderRadius;
    const QRectF edge = box.adjusted(0.5, first ? 0.5 : 0, -0.5, last ? -0.5 : 0);
    // Square ends run past the slice, so only the card's own ends are rounded.
    const QRectF shape = edge.adjusted(0, first ? 0 : -r - 1, 0, last ? 0 : r + 1);
    QPainterPath path;
    path.addRoundedRect(shape, r, r);
    painter.save();
    painter.setClipRect(box);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, tokens.ink(3));
    painter.setPen(QPen(tokens.ink(10), 1));
    painter.drawPath(path);
    painter.restore();
    if (!first) {
        const int thin = std::max(1, static_cast<int>(std::ceil(tokens.spacing.borderWidthThin)));
        painter.fillRect(QRectF(box.left() + 16, box.top(), box.width() - 16 - 1, thin), tokens.ink(8));
    }
}

int ConnectorCard::dividerCount() const
{
    // The divider has no meta-object of its own, so findChildren cannot tell it apart.
    int count = 0;
    for (int i = 0; i < _column->count(); ++i)
        count += dynamic_cast<SettingsDivider*>(_column->itemAt(i)->widget()) ? 1 : 0;
    return count;
}

ConnectorTextLine::ConnectorTextLine(const QString& text, FontFn font, ColorFn color, QWidget* parent)
    : QWidget(parent), _font(std::move(font)), _color(std::move(color)),
      _line(new OverflowTooltipText(text, _font(), 1, text, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_line);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setAccessibleName(text);
    _line->setColor(textColor());
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { restyle(); });
}

QString ConnectorTextLine::text() const
{
    return _line->text();
}

void ConnectorTextLine::setText(const QString& text)
{
    // A recycled row's cut-off line must not show the name it had before.
    _line->setText(text, text);
    setAccessibleName(text);
}

void ConnectorTextLine::setColorFn(ColorFn color)
{
    _color = std::move(color);
    restyle();
}

QColor ConnectorTextLine::textColor() const
{
    return _color ? _color(currentTokens()) : currentTokens().colors.label;
}

void ConnectorTextLine::restyle()
{
    // The text line has no font setter of its own: a new font means a new line.
    const QString text = _line->text();
    auto* fresh = new OverflowTooltipText(text, _font(), 1, text, this);
    fresh->setColor(textColor());
    delete layout()->replaceWidget(_line, fresh);
    _line->deleteLater();
    _line = fresh;
}

} // namespace tolvik

#include "widgets/connectors/connector_card.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/settings/settings_card.h"
#include "widgets/ui/text/app_label.h"

#include <QVBoxLayout>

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
    _line->setText(text);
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
    layout()->replaceWidget(_line, fresh);
    _line->deleteLater();
    _line = fresh;
}

} // namespace tolvik

#include "screens/settings/connectors/connector_page_column.h"

#include "widgets/chat/composer/composer_controls.h"
#include "widgets/panels/adaptive_layout.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>

namespace tolvik {

ConnectorPageColumn makeConnectorPageColumn(QWidget* owner, const QString& scrollName, int maxWidth,
                                            const QWidget* sizedBy)
{
    ConnectorPageColumn column;
    auto* scroll = new QScrollArea(owner);
    scroll->setObjectName(scrollName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    column.scroll = scroll;
    auto* page = new QWidget(scroll);
    column.centre = new QHBoxLayout(page);
    fitConnectorPageColumn(*column.centre, sizedBy);
    column.holder = new QWidget(page);
    column.holder->setMaximumWidth(maxWidth);
    column.centre->addStretch(1);
    column.centre->addWidget(column.holder, 100, Qt::AlignTop);
    column.centre->addStretch(1);
    scroll->setWidget(page);
    return column;
}

void fitConnectorPageColumn(QHBoxLayout& centre, const QWidget* view)
{
    centre.setContentsMargins(16, 16, 16, floatingComposerClearance(static_cast<int>(windowViewportWidth(view))));
}

} // namespace tolvik

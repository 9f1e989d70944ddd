#pragma once

#include <QString>

class QHBoxLayout;
class QWidget;

namespace tolvik {

// The scrolling, centred column of the connectors pages: `holder` is at most
// `maxWidth` wide and the bottom margin stays clear of the floating composer.
struct ConnectorPageColumn
{
    QWidget* scroll = nullptr; // the scroll area
    QHBoxLayout* centre = nullptr;
    QWidget* holder = nullptr;
};

// Made inside `owner`; the composer's room is measured from `sizedBy`'s window.
ConnectorPageColumn makeConnectorPageColumn(QWidget* owner, const QString& scrollName, int maxWidth,
                                            const QWidget* sizedBy);
// The composer's room follows the window's width.
void fitConnectorPageColumn(QHBoxLayout& centre, const QWidget* view);

} // namespace tolvik

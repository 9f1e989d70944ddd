#include "widgets/layout/column_surface.h"

#include "core/layout/breakpoints.h"
#include "core/theme/apple_colors.h"
#include "core/theme/theme_controller.h"
#include "widgets/layout/panel_chrome.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

QColor columnSurfaceColor(double windowWidth)
{
    const Brightness b = currentTokens().brightness;
    return isDesktopWidth(windowWidth) ? AppleColors::getSurfacePanel(b) : AppleColors::getSurfaceDetail(b);
}

// A one-point line above the child, so the child cannot cover it.
class ColumnSurface::BorderLine final : public QWidget
{
public:
    explicit BorderLine(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), AppleColors::getSeparator(currentTokens().brightness));
    }
};

ColumnSurface::ColumnSurface(QWidget* child, ColumnEdge edge, QWidget* parent)
    : QWidget(parent), _edge(edge), _border(nullptr)
{
    setObjectName(QStringLiteral("columnSurface"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    _border = new BorderLine(this);
    _border->raise();
}

bool ColumnSurface::drawsBorder() const
{
    return _edge != ColumnEdge::none && isDesktopWidth(window()->width());
}

void ColumnSurface::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _border->setVisible(drawsBorder());
    if (_edge == ColumnEdge::right)
        _border->setGeometry(width() - 1, 0, 1, height());
    else
        _border->setGeometry(0, 0, 1, height());
    _border->raise();
}

void ColumnSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), columnSurfaceColor(window()->width()));
    _border->setVisible(drawsBorder());
}

} // namespace tolvik

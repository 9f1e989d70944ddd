#include "widgets/layout/secondary_sidebar.h"

#include "core/layout/breakpoints.h"
#include "core/theme/theme_controller.h"
#include "widgets/layout/column_surface.h"
#include "widgets/layout/shell_glyphs.h"

#include <QLabel>
#include <QMap>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {
QMap<QString, SecondarySidebar::Factory>& sidebarFactories()
{
    static QMap<QString, SecondarySidebar::Factory> factories;
    return factories;
}

class SidebarPlaceholder final : public QWidget
{
public:
    SidebarPlaceholder() { setObjectName(QStringLiteral("sidebarPlaceholder")); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor glyph = tokens.colors.secondaryLabel;
        glyph.setAlphaF(0.5);
        const QPointF c = rect().center();
        paintNavGlyph(painter, QRectF(c.x() - 16, c.y() - 40, 32, 32), NavGlyph::dashboard, glyph);
        QFont font = tokens.bodyFont;
        font.setPixelSize(16);
        painter.setFont(font);
        painter.setPen(tokens.color(ColorRole::TextSecondary));
        painter.drawText(QRectF(0, c.y() + 8, width(), 24), Qt::AlignCenter, QStringLiteral("Select a feature"));
    }
};
} // namespace

void SecondarySidebar::install(const QString& feature, Factory factory)
{
    sidebarFactories().insert(feature, std::move(factory));
}

void SecondarySidebar::uninstallForTesting(const QString& feature)
{
    sidebarFactories().remove(feature);
}

SecondarySidebar::SecondarySidebar(const QString& activeFeature, const std::optional<QString>& subFeature,
                                   QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("secondarySidebar"));
    QWidget* chosen = nullptr;
    const auto found = sidebarFactories().constFind(activeFeature);
    if (found != sidebarFactories().constEnd() && *found)
        chosen = (*found)(subFeature);
    if (!chosen) {
        chosen = new SidebarPlaceholder;
        _placeholder = true;
    }
    auto* inner = new QWidget;
    auto* innerLayout = new QVBoxLayout(inner);
    const bool narrow = window() && !isDesktopWidth(window()->width()) && window() != this;
    if (narrow && activeFeature != QLatin1String("documents"))
        innerLayout->setContentsMargins(16, 8, 16, 8);
    else
        innerLayout->setContentsMargins(0, 0, 0, 0);
    innerLayout->addWidget(chosen);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ColumnSurface(inner, ColumnEdge::right));
}

} // namespace tolvik

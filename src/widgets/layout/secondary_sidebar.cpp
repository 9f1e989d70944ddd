#include "widgets/layout/secondary_sidebar.h"

#include "core/layout/breakpoints.h"
#include "core/theme/apple_theme.h"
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

class SidebarPlaceholderGlyph final : public QWidget
{
public:
    explicit SidebarPlaceholderGlyph(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("sidebarPlaceholderGlyph"));
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor glyph = currentTokens().colors.secondaryLabel;
        glyph.setAlphaF(0.5);
        paintNavGlyph(painter, QRectF(rect()), NavGlyph::dashboard, glyph);
    }
};
} // namespace

SecondarySidebarInstalls& SecondarySidebarInstalls::instance()
{
    static SecondarySidebarInstalls installs;
    return installs;
}

void SecondarySidebar::install(const QString& feature, Factory factory)
{
    sidebarFactories().insert(feature, std::move(factory));
    Q_EMIT SecondarySidebarInstalls::instance().changed();
}

void SecondarySidebar::uninstallForTesting(const QString& feature)
{
    if (sidebarFactories().remove(feature) > 0)
        Q_EMIT SecondarySidebarInstalls::instance().changed();
}

bool SecondarySidebar::hasSidebar(const QString& feature)
{
    const auto found = sidebarFactories().constFind(feature);
    return found != sidebarFactories().constEnd() && *found;
}

SidebarPlaceholder::SidebarPlaceholder(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sidebarPlaceholder"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(0);
    column->addStretch(1);
    _glyph = new SidebarPlaceholderGlyph(this);
    column->addWidget(_glyph, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    _text = new QLabel(QStringLiteral("Select a feature"), this);
    _text->setObjectName(QStringLiteral("sidebarPlaceholderText"));
    _text->setTextFormat(Qt::PlainText);
    _text->setAlignment(Qt::AlignCenter);
    _text->setWordWrap(true);
    // The label may shrink below its one-line width; it wraps instead.
    _text->setMinimumWidth(1);
    _text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(_text);
    column->addStretch(1);
    applyTheme();
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { applyTheme(); });
}

void SidebarPlaceholder::applyTheme()
{
    const ToolkitTheme& theme = ThemeController::instance().theme();
    _text->setFont(theme.textTheme.bodyLarge.toFont());
    QPalette palette = _text->palette();
    palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextSecondary));
    _text->setPalette(palette);
    _glyph->update();
}

SecondarySidebar::SecondarySidebar(const QString& activeFeature, const std::optional<QString>& subFeature,
                                   QWidget* parent)
    : QWidget(parent), _feature(activeFeature)
{
    setObjectName(QStringLiteral("secondarySidebar"));
    // The frame first and the feature's sidebar last: under the app's style
    // sheet a built widget given a new parent is polished again with all it holds.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* surface = new ColumnSurface(nullptr, ColumnEdge::right, this);
    layout->addWidget(surface);
    auto* inner = new QWidget(surface);
    _innerLayout = new QVBoxLayout(inner);
    _innerLayout->setContentsMargins(0, 0, 0, 0);
    surface->layout()->addWidget(inner);
    QWidget* chosen = nullptr;
    const auto found = sidebarFactories().constFind(activeFeature);
    if (found != sidebarFactories().constEnd() && *found)
        chosen = (*found)(subFeature);
    if (!chosen) {
        chosen = new SidebarPlaceholder;
        _placeholder = true;
    }
    _innerLayout->addWidget(chosen);
    applyPadding();
}

void SecondarySidebar::applyPadding()
{
    // Padded on narrow windows (the window's own width), except the library,
    // which runs edge to edge.
    const bool narrow = window() != this && !isDesktopWidth(window()->width());
    if (narrow && _feature != QLatin1String("documents"))
        _innerLayout->setContentsMargins(16, 8, 16, 8);
    else
        _innerLayout->setContentsMargins(0, 0, 0, 0);
}

void SecondarySidebar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyPadding();
}

void SecondarySidebar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyPadding();
}

} // namespace tolvik

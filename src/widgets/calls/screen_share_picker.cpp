#include "widgets/calls/screen_share_picker.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/overlay_host.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_interaction.h"

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <any>
#include <cmath>

namespace tolvik {

namespace {

constexpr char32_t kScreenGlyph = 0xE11D; // monitor
constexpr char32_t kWindowGlyph = 0xE426; // app-window
constexpr int kNameGap = 6;
constexpr int kSectionGap = 16;
constexpr int kLabelGap = 8;

QFont tileNameFont()
{
    return AppleTypography::role(AppleTypography::bodySmStyle().weight, 13).toFont();
}

int previewHeight(int width) { return int(std::lround(width * 9.0 / 16.0)); }

int tileHeight(int width) { return previewHeight(width) + kNameGap + QFontMetrics(tileNameFont()).height(); }

// One source: a 16:9 preview above its name; a tap chooses it.
class ScreenShareTile final : public AppInteraction
{
public:
    ScreenShareTile(ScreenShareSource source, QWidget* parent) : AppInteraction(parent), _source(std::move(source))
    {
        if (_source.thumbnail)
            _thumbnail.loadFromData(*_source.thumbnail);
        setAccessibleName(QStringLiteral("Share ") + _source.name);
        setTouchTarget(false);
    }

    const ScreenShareSource& source() const { return _source; }

protected:
    QSize contentSize() const override
    {
        return QSize(ScreenSharePicker::kMinTileWidth, tileHeight(ScreenSharePicker::kMinTileWidth));
    }

    void paintContent(QPainter& painter, const QRectF& /*box*/, const AppInteractionState& state) override
    {
        // The grid sizes the tile: it fills its whole rect.
        const QRectF box(rect());
        const AppTokens& tokens = currentTokens();
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF preview(box.left(), box.top(), box.width(), previewHeight(int(box.width())));
        QPainterPath shape;
        shape.addRoundedRect(preview, tokens.radii.medium, tokens.radii.medium);
        painter.fillPath(shape, tokens.ink(state.hot() ? 10 : 5));
        if (!_thumbnail.isNull()) {
            const QSizeF fitted = QSizeF(_thumbnail.size()).scaled(preview.size() - QSizeF(8, 8), Qt::KeepAspectRatio);
            const QRectF place(preview.center().x() - fitted.width() / 2, preview.center().y() - fitted.height() / 2,
                               fitted.width(), fitted.height());
            painter.save();
            painter.setClipPath(shape);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(place, _thumbnail);
            painter.restore();
        } else {
            paintAppGlyph(painter, preview, _source.isScreen ? kScreenGlyph : kWindowGlyph, 28, tokens.ink(40));
        }
        if (state.focused || state.hot()) {
            const QColor ring = state.focused ? tokens.color(ColorRole::Accent) : tokens.ink(20);
            painter.setPen(QPen(ring, state.focused ? 2 : 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(preview.adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.medium, tokens.radii.medium);
        }
        const QFont font = tileNameFont();
        painter.setFont(font);
        painter.setPen(tokens.ink(90));
        const QFontMetrics metrics(font);
        const QRectF nameBox(box.left(), preview.bottom() + kNameGap, box.width(), metrics.height());
        painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(_source.name, Qt::ElideRight, int(box.width())));
    }

private:
    ScreenShareSource _source;
    QImage _thumbnail;
};

// A wrapping grid of tiles sharing the width left after the spacing.
class ScreenShareGrid final : public QWidget
{
public:
    explicit ScreenShareGrid(QWidget* parent) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    void add(ScreenShareTile* tile) { _tiles.append(tile); }

    bool hasHeightForWidth() const override { return true; }

    int heightForWidth(int width) const override
    {
        if (_tiles.isEmpty())
            return 0;
        const int columns = columnsAt(width);
        const int rows = int((_tiles.size() + columns - 1) / columns);
        return rows * tileHeight(tileWidth(width, columns)) + (rows - 1) * ScreenSharePicker::kSpacing;
    }

    QSize sizeHint() const override
    {
        const int width = ScreenSharePicker::kWideWidth - 48;
        return QSize(width, heightForWidth(width));
    }

    // Never squeezed below the rows at the width it has; before its first real width (a
    // narrow default) it asks for nothing, which a single column would inflate.
    QSize minimumSizeHint() const override
    {
        return QSize(0, width() >= ScreenSharePicker::kMinTileWidth ? heightForWidth(width()) : 0);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        if (event->oldSize().width() != width())
            updateGeometry();
        const int columns = columnsAt(width());
        const int tile = tileWidth(width(), columns);
        const int height = tileHeight(tile);
        for (int i = 0; i < _tiles.size(); ++i) {
            const int row = i / columns;
            const int column = i % columns;
            _tiles[i]->setGeometry(column * (tile + ScreenSharePicker::kSpacing),
                                   row * (height + ScreenSharePicker::kSpacing), tile, height);
        }
    }

private:
    // The panel's scroll area may take a scroll bar's width off the grid: columns are counted
    // without it, so the height asked for holds whether the bar shows or not.
    int columnsAt(int width) const
    {
        return ScreenSharePicker::columnCount(width - style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this));
    }

    static int tileWidth(int width, int columns)
    {
        return std::max(1, (width - (columns - 1) * ScreenSharePicker::kSpacing) / columns);
    }

    QList<ScreenShareTile*> _tiles;
};

QLabel* sectionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = AppleTypography::role(AppleTypography::captionStyle().weight, 12).toFont();
    font.setWeight(QFont::Medium);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(currentTokens().ink(60).name(QColor::HexArgb)));
    return label;
}

} // namespace

struct ScreenSharePicker::Parts
{
    QWidget* body = nullptr;
    AppButton* cancel = nullptr;
    QList<AppInteraction*> tiles;
};

ScreenSharePicker::Parts ScreenSharePicker::makeParts(const QList<ScreenShareSource>& sources)
{
    Parts parts;
    parts.body = new QWidget();
    auto* column = new QVBoxLayout(parts.body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (sources.isEmpty()) {
        auto* empty = new QLabel(QStringLiteral("Nothing to share was found."), parts.body);
        empty->setObjectName(QStringLiteral("screen_share_empty"));
        empty->setTextFormat(Qt::PlainText);
        empty->setWordWrap(true);
        QFont font = AppleTypography::role(AppleTypography::bodySmStyle().weight, 14).toFont();
        empty->setFont(font);
        empty->setStyleSheet(QStringLiteral("color: %1;").arg(currentTokens().ink(60).name(QColor::HexArgb)));
        column->addWidget(empty);
    }
    for (const bool screens : {true, false}) {
        QList<ScreenShareSource> kind;
        for (const ScreenShareSource& source : sources) {
            if (source.isScreen == screens)
                kind.append(source);
        }
        if (kind.isEmpty())
            continue;
        if (column->count() > 0)
            column->addSpacing(kSectionGap);
        column->addWidget(sectionLabel(screens ? QStringLiteral("Screens") : QStringLiteral("Windows"), parts.body));
        column->addSpacing(kLabelGap);
        auto* grid = new ScreenShareGrid(parts.body);
        for (const ScreenShareSource& source : kind) {
            auto* tile = new ScreenShareTile(source, grid);
            grid->add(tile);
            parts.tiles.append(tile);
        }
        column->addWidget(grid);
    }
    column->addStretch(1);
    parts.cancel = new AppButton(QStringLiteral("Cancel"));
    parts.cancel->setVariant(AppButtonVariant::ghost);
    parts.cancel->setSize(AppButtonSize::sm);
    return parts;
}

int ScreenSharePicker::columnCount(int availableWidth)
{
    constexpr int kColumn = kMinTileWidth + kSpacing;
    return std::max(1, (std::max(availableWidth, 0) + kSpacing + kColumn - 1) / kColumn);
}

ScreenSharePicker::ScreenSharePicker(QList<ScreenShareSource> sources, QWidget* parent)
    : ScreenSharePicker(sources, makeParts(sources), parent)
{
}

ScreenSharePicker::ScreenSharePicker(QList<ScreenShareSource> sources, const Parts& parts, QWidget* parent)
    : AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Share your screen")), parts.body, {parts.cancel},
                    kWideWidth, 0, false, true, parent)
    , _sources(std::move(sources))
{
    setObjectName(QStringLiteral("screen_share_picker"));
    for (AppInteraction* tile : parts.tiles) {
        auto* shown = static_cast<ScreenShareTile*>(tile);
        connect(tile, &AppInteraction::tapped, this, [this, shown] { Q_EMIT chosen(shown->source()); });
    }
    connect(parts.cancel, &AppInteraction::tapped, this, [this] { Q_EMIT cancelled(); });
}

QCoro::Task<std::optional<ScreenShareSource>> showScreenSharePicker(QWidget* context, QList<ScreenShareSource> sources)
{
    if (!context || !OverlayHost::forWidget(context))
        co_return std::nullopt;
    PanelRouteOptions options;
    options.barrierColor = AppTokens::blackAlpha(0.5);
    options.title = QStringLiteral("Share your screen");
    auto* picker = new ScreenSharePicker(std::move(sources));
    PanelRoute* route = PanelRoute::open(context, picker, std::move(options));
    QPointer<PanelRoute> open(route);
    // The route finishes once: a later choice or dismissal finds it finished and changes nothing.
    QObject::connect(picker, &ScreenSharePicker::chosen, route, [open](const ScreenShareSource& source) {
        if (open && !open->isFinished())
            open->close(std::any(source));
    });
    QObject::connect(picker, &ScreenSharePicker::cancelled, route, [open] {
        if (open)
            open->dismiss();
    });
    QCoro::Task<std::optional<std::any>> waiting = route->result();
    const std::optional<std::any> value = co_await std::move(waiting);
    if (!value || !value->has_value())
        co_return std::nullopt;
    if (const auto* source = std::any_cast<ScreenShareSource>(&*value))
        co_return *source;
    co_return std::nullopt;
}

} // namespace tolvik

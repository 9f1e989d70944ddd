#include "widgets/menus/rail_select.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_placement.h"
#include "widgets/menus/menu_row.h"
#include "widgets/ui/controls/app_badge.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/app_input.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tolvik {
namespace {

constexpr char32_t kRailSelectCheck = 0xE06C;
constexpr char32_t kRailSelectChevronUp = 0xE070;
constexpr char32_t kRailSelectSortUp = 0xE04C;
constexpr char32_t kRailSelectSortDown = 0xE047;
constexpr char32_t kRailSelectFilter = 0xE0DC;
// The badge sits 4 above and 6 beyond the button's top-right corner.
constexpr int kRailSelectBadgeRise = 4;
constexpr int kRailSelectBadgeReach = 6;

} // namespace

// The trigger: swatch, current label and the expander.
class RailSelectTrigger : public AppInteraction
{
public:
    explicit RailSelectTrigger(RailSelect* select) : _select(select)
    {
        setObjectName(QStringLiteral("railSelect.trigger"));
        setFillWidth(true);
        setTouchTarget(false);
        setAccessibleName(select->accessibleText());
    }

protected:
    bool narrow() const { return !isDesktopWidth(this); }
    bool menuOpen() const { return _select->_menu && _select->_menu->isOpen(); }

    QSize contentSize() const override { return QSize(120, narrow() ? 44 : 32); }

    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override
    {
        const AppTokens tokens = currentTokens();
        const bool active = state.hot() || menuOpen();
        const double radius = tokens.radii.medium;
        const QColor fill = tokens.isDark() ? withOpacity(tokens.colors.systemFill, active ? 0.5 : 0.3)
                                            : QColor(Qt::transparent);
        painter.setPen(QPen(state.focused ? tokens.colors.mePrimary : tokens.colors.systemFill, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        QRectF inner = box.adjusted(10, 0, -10, 0);
        const int selected = _select->selectedIndex();
        if (selected >= 0 && _select->_items[selected].color) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(*_select->_items[selected].color);
            painter.drawEllipse(QRectF(inner.left(), inner.center().y() - 4, 8, 8));
            inner.setLeft(inner.left() + 16);
        }
        const char32_t glyph = menuOpen() && narrow() ? kRailSelectChevronUp : glyphs::kChevronDown;
        paintAppGlyph(painter, QRectF(inner.right() - 16, inner.center().y() - 8, 16, 16), glyph, 16,
                      withOpacity(tokens.colors.secondaryLabel, 0.5));
        inner.setRight(inner.right() - 24);
        const QFont font = AppleTypography::role(400, narrow() ? 14 : 13).toFont();
        painter.setFont(font);
        painter.setPen(tokens.colors.label);
        const QString text = selected >= 0 ? _select->_items[selected].label : QString();
        painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font).elidedText(text, Qt::ElideRight, inner.width()));
    }

private:
    RailSelect* _select;
};

// The list inside the open menu, with its own search query.
class RailSelectOptions : public QWidget
{
public:
    RailSelectOptions(RailSelect* select, AnchoredMenuController& controller)
        : _select(select), _controller(controller)
    {
        setObjectName(QStringLiteral("railSelect.options"));
        _column = new QVBoxLayout(this);
        _column->setContentsMargins(0, 0, 0, 0);
        _column->setSpacing(0);
        const bool sheet = menuUsesSheet(static_cast<const QWidget*>(select));
        const int h = menuRowMinHeight(static_cast<const QWidget*>(select));
        if (select->_searchable) {
            _search = new AppInput(AppInputVariant::compact);
            _search->setObjectName(QStringLiteral("rail-select-search"));
            const QString lower = select->_label.toLower();
            _search->setHintText(QStringLiteral("Search ") + lower + QStringLiteral("…"));
            _search->setAccessibleName(QStringLiteral("Search ") + lower);
            if (sheet)
                _search->setFieldHeight(h + 8);
            connect(_search, &AppInput::textChanged, this, [this](const QString& text) {
                _query = text;
                rebuildRows();
            });
            _column->addWidget(_search);
            _column->addSpacing(sheet ? 8 : 4);
        }
        _rows = new QWidget;
        _rowsLayout = new QVBoxLayout(_rows);
        _rowsLayout->setContentsMargins(0, 0, 0, 0);
        _rowsLayout->setSpacing(0);
        _column->addWidget(_rows);
        rebuildRows();
    }

    AppInput* search() const { return _search; }

private:
    void rebuildRows()
    {
        while (QLayoutItem* item = _rowsLayout->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        const bool sheet = menuUsesSheet(static_cast<const QWidget*>(_select));
        const int h = menuRowMinHeight(static_cast<const QWidget*>(_select));
        const QList<int> shown = RailSelect::filter(_select->_items, _query);
        if (shown.isEmpty()) {
            auto* none = new QLabel(QStringLiteral("No matches"));
            none->setObjectName(QStringLiteral("railSelect.noMatches"));
            none->setTextFormat(Qt::PlainText);
            none->setFont(AppleTypography::role(400, 13).toFont());
            QPalette palette = none->palette();
            palette.setColor(QPalette::WindowText, currentTokens().ink(InkStep::ink35));
            none->setPalette(palette);
            none->setContentsMargins(10, 8, 10, 8);
            _rowsLayout->addWidget(none);
            return;
        }
        const QVariant current = _select->_value;
        bool first = true;
        for (int index : shown) {
            const RailSelectItem& item = _select->_items[index];
            if (sheet && item.groupStart && !first)
                _rowsLayout->addWidget(new MenuSeparator);
            first = false;
            auto* row = new MenuRow(item.label);
            row->setObjectName(QStringLiteral("rail-select-option-") + item.label);
            if (item.color)
                row->setLeading(MenuMark::ofDot(*item.color, 8));
            const bool selected = item.value == current;
            if (selected)
                row->setTrailing(MenuMark::ofGlyph(kRailSelectCheck, 16, currentTokens().colors.secondaryLabel));
            row->setSelected(selected);
            row->setMinimumRowHeight(h + 8);
            const QVariant value = item.value;
            QPointer<RailSelect> select(_select);
            AnchoredMenuController* controller = &_controller;
            connect(row, &AppInteraction::tapped, row, [select, value, controller] {
                controller->close();
                if (select)
                    select->choose(value);
            });
            _rowsLayout->addWidget(row);
        }
    }

    RailSelect* _select;
    AnchoredMenuController& _controller;
    QVBoxLayout* _column;
    AppInput* _search = nullptr;
    QWidget* _rows;
    QVBoxLayout* _rowsLayout;
    QString _query;
};

RailSelect::RailSelect(const QString& label, QList<RailSelectItem> items, const QVariant& value,
                       std::function<void(const QVariant&)> onChanged, bool searchable, QWidget* parent)
    : QWidget(parent), _label(label), _items(std::move(items)), _value(value), _onChanged(std::move(onChanged)),
      _searchable(searchable)
{
    setObjectName(QStringLiteral("railSelect"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* caption = new QLabel(label);
    caption->setObjectName(QStringLiteral("railSelect.caption"));
    caption->setTextFormat(Qt::PlainText);
    caption->setFont(AppleTypography::role(400, isDesktopWidth(this) ? 13 : 12).toFont());
    QPalette palette = caption->palette();
    palette.setColor(QPalette::WindowText, currentTokens().ink(InkStep::ink35));
    caption->setPalette(palette);
    _caption = caption;
    column->addWidget(caption);

    AnchoredMenuOptions options;
    options.side = MenuSide::bottom;
    options.align = MenuAlign::start;
    options.width = 256;
    options.matchAnchorWidth = true;
    options.inPlace = true;
    options.sheetHeight = MenuSheetHeight::open;
    _menu = new AnchoredMenu(
        [this](AnchoredMenuController& controller) -> QWidget* {
            auto* trigger = new RailSelectTrigger(this);
            connect(trigger, &AppInteraction::tapped, trigger, [&controller] { controller.toggle(); });
            return trigger;
        },
        [this](AnchoredMenuController& controller) {
            return QList<QWidget*>{new RailSelectOptions(this, controller)};
        },
        options);
    column->addWidget(_menu);
    connect(_menu, &AnchoredMenu::openChanged, this, [this] {
        if (QWidget* t = trigger())
            t->update();
    });
}

RailSelect::~RailSelect() = default;

void RailSelect::setValue(const QVariant& value)
{
    _value = value;
    if (QWidget* t = trigger()) {
        t->setAccessibleName(accessibleText());
        t->update();
    }
}

void RailSelect::setItems(QList<RailSelectItem> items)
{
    _items = std::move(items);
    setValue(_value);
    _menu->refresh();
}

int RailSelect::selectedIndex() const
{
    for (int i = int(_items.size()) - 1; i >= 0; --i) {
        if (_items[i].value == _value)
            return i;
    }
    return -1;
}

QString RailSelect::accessibleText() const
{
    const int selected = selectedIndex();
    return _label + QStringLiteral(": ") + (selected >= 0 ? _items[selected].label : QString());
}

QWidget* RailSelect::trigger() const
{
    return _menu ? _menu->trigger() : nullptr;
}

QList<int> RailSelect::filter(const QList<RailSelectItem>& items, const QString& query)
{
    const QString needle = query.trimmed().toLower();
    QList<int> shown;
    for (int i = 0; i < items.size(); ++i) {
        if (needle.isEmpty() || items[i].label.toLower().contains(needle))
            shown.append(i);
    }
    return shown;
}

void RailSelect::choose(const QVariant& value)
{
    if (_onChanged) {
        const auto onChanged = _onChanged;
        onChanged(value);
    }
}

RailSortDirectionButton::RailSortDirectionButton(bool ascending, QWidget* parent)
    : AppInteraction(parent), _ascending(ascending)
{
    setObjectName(QStringLiteral("railSortDirection"));
    setTouchTarget(false);
    setAccessibleName(label());
    setToolTip(label());
}

void RailSortDirectionButton::setAscending(bool ascending)
{
    _ascending = ascending;
    setAccessibleName(label());
    setToolTip(label());
    update();
}

QString RailSortDirectionButton::label() const
{
    return _ascending ? QStringLiteral("Sort descending") : QStringLiteral("Sort ascending");
}

void RailSortDirectionButton::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens tokens = currentTokens();
    const double radius = tokens.radii.medium;
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens.ink(state.hot() ? InkStep::ink08 : InkStep::ink05));
    painter.drawRoundedRect(box, radius, radius);
    paintAppGlyph(painter, QRectF(box.center().x() - 7, box.center().y() - 7, 14, 14),
                  _ascending ? kRailSelectSortUp : kRailSelectSortDown, 14,
                  tokens.ink(state.hot() ? InkStep::ink70 : InkStep::ink40));
}

PanelFiltersToggle::PanelFiltersToggle(bool isOpen, int activeCount, const QString& label, QWidget* parent)
    : QWidget(parent), _label(label), _open(isOpen), _activeCount(activeCount)
{
    setObjectName(QStringLiteral("panelFiltersToggle"));
    _button = new AppIconButton(kRailSelectFilter, tooltip(), this);
    _button->setAdaptive(true);
    _button->setBoxSize(32);
    _button->setIconSize(16);
    _button->setIdleInk(30);
    _button->setHoverInk(60);
    _button->setTintedInk(90);
    connect(_button, &AppInteraction::tapped, this, &PanelFiltersToggle::tapped);
    NavBadgeConfig config;
    config.tone = NavBadgeTone::filter;
    config.ringColor = QColor(Qt::transparent);
    _badge = new NavBadge(config, this);
    apply();
}

void PanelFiltersToggle::setOpen(bool isOpen)
{
    _open = isOpen;
    apply();
}

void PanelFiltersToggle::setActiveCount(int count)
{
    _activeCount = count;
    apply();
}

QString PanelFiltersToggle::tooltip() const
{
    return (_open ? QStringLiteral("Close ") : QStringLiteral("Open ")) + _label.toLower();
}

void PanelFiltersToggle::apply()
{
    _button->setTooltip(tooltip());
    _button->setTinted(_open);
    _badge->setCount(_open ? 0 : _activeCount);
    const QSize buttonSize = _button->sizeHint();
    _button->resize(buttonSize);
    setFixedSize(buttonSize + QSize(kRailSelectBadgeReach + _badge->sizeHint().width() / 2, kRailSelectBadgeRise));
    resizeEvent(nullptr);
}

void PanelFiltersToggle::resizeEvent(QResizeEvent* event)
{
    if (event)
        QWidget::resizeEvent(event);
    _button->move(0, kRailSelectBadgeRise);
    const QSize badge = _badge->sizeHint();
    _badge->setGeometry(_button->width() + kRailSelectBadgeReach - badge.width(), 0, badge.width(), badge.height());
    _badge->raise();
}

} // namespace tolvik

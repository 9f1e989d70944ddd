#include "widgets/dashboard/needs_you_filter_controls.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/wrap_row.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QPainter>

namespace tolvik {

namespace {

constexpr char32_t kNeedsYouFilterGlyph = 0xE0DC;  // filter
constexpr char32_t kNeedsYouChipGlyph = 0xE0DC;    // filter
constexpr char32_t kNeedsYouClearGlyph = 0xE1B2;   // x

// The count over the filter button's corner.
class NeedsYouFilterBadge : public QWidget
{
public:
    explicit NeedsYouFilterBadge(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("needs-you-filter-badge"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(14, 14);
    }
    void setCount(int count)
    {
        _count = count;
        setVisible(count > 0);
        update();
    }
    int count() const { return _count; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(currentTokens().color(ColorRole::Accent));
        painter.drawEllipse(rect());
        QFont font = AppleTypography::captionStyle().toFont();
        font.setPixelSize(9);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(currentTokens().color(ColorRole::OnAccent));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(_count));
    }

private:
    int _count = 0;
};

} // namespace

QList<PickerOption> needsYouGroupPickerOptions()
{
    QList<PickerOption> options;
    for (const auto& option : needsYouGroupOptions()) {
        PickerOption picker;
        picker.id = needsYouGroupName(option.value);
        picker.displayName = option.label;
        options.append(picker);
    }
    return options;
}

QList<PickerOption> needsYouKindPickerOptions(const AttentionCounts& counts)
{
    QList<PickerOption> options;
    for (const auto& option : needsYouKindOptions(counts)) {
        PickerOption picker;
        picker.id = attentionKindWire(option.value);
        picker.displayName = option.label;
        picker.description = option.detail;
        options.append(picker);
    }
    return options;
}

NeedsYouFilterChip::NeedsYouFilterChip(const QString& label, QList<PickerOption> options, const QVariant& value,
                                       QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    QString selectedName;
    for (const PickerOption& option : options) {
        if (value.isValid() && option.id == value)
            selectedName = option.displayName;
    }
    const bool selected = !selectedName.isEmpty();

    _picker = new OptionPicker(this);
    _picker->setPlacement(MenuSide::bottom, MenuAlign::end);
    _picker->setMenuWidth(224);
    _picker->setSemanticLabel(label);
    _picker->setOptions(std::move(options));
    _picker->setValue(value);
    _picker->setTriggerBuilder([this, label, selected, selectedName](std::function<void()> toggle) -> QWidget* {
        auto* button = new AppButton(selected ? selectedName : label);
        button->setIcon(kNeedsYouChipGlyph);
        button->setSize(AppButtonSize::sm);
        button->setVariant(selected ? AppButtonVariant::secondary : AppButtonVariant::outline);
        button->setTooltip(selected ? label + QStringLiteral(": ") + selectedName : label);
        QObject::connect(button, &AppButton::tapped, button, [toggle] { toggle(); });
        _trigger = button;
        return button;
    });
    _picker->setOnChanged([this](const QVariant& chosenValue) { Q_EMIT chosen(chosenValue); });
    row->addWidget(_picker);
    if (selected) {
        _clear = new AppIconButton(kNeedsYouClearGlyph, QStringLiteral("Clear ") + label.toLower(), this);
        _clear->setBoxSize(24);
        _clear->setIconSize(12);
        connect(_clear, &AppIconButton::tapped, this, [this] { Q_EMIT chosen(QVariant()); });
        row->addWidget(_clear);
    }
}

NeedsYouFilterChips::NeedsYouFilterChips(NeedsYouFilters filters, AttentionCounts counts, QWidget* parent)
    : QWidget(parent), _filters(filters)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* wrap = new WrapRow(8, this);
    column->addWidget(wrap);
    _group = new NeedsYouFilterChip(QStringLiteral("Group by"), needsYouGroupPickerOptions(),
                                    filters.group ? QVariant(needsYouGroupName(*filters.group)) : QVariant());
    _kind = new NeedsYouFilterChip(QStringLiteral("Kind"), needsYouKindPickerOptions(counts),
                                   filters.kind ? QVariant(attentionKindWire(*filters.kind)) : QVariant());
    wrap->add(_group);
    wrap->add(_kind);
    connect(_group, &NeedsYouFilterChip::chosen, this, [this](const QVariant& value) {
        Q_EMIT filtersChosen(_filters.withGroup(value.isValid() ? needsYouGroupFromName(value.toString()) : std::nullopt));
    });
    connect(_kind, &NeedsYouFilterChip::chosen, this, [this](const QVariant& value) {
        Q_EMIT filtersChosen(
            _filters.withKind(value.isValid() ? attentionKindFromWire(Json(value.toString().toStdString())) : std::nullopt));
    });
}

NeedsYouFilterButton::NeedsYouFilterButton(NeedsYouFilters filters, QWidget* parent) : QWidget(parent)
{
    _button = new AppIconButton(kNeedsYouFilterGlyph, QStringLiteral("Filters"), this);
    _badge = new NeedsYouFilterBadge(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_button);
    connect(_button, &AppIconButton::tapped, this, &NeedsYouFilterButton::pressed);
    setFilters(filters);
}

void NeedsYouFilterButton::setFilters(const NeedsYouFilters& filters)
{
    _filters = filters;
    _button->setTooltip(tooltip());
    auto* badge = static_cast<NeedsYouFilterBadge*>(_badge);
    badge->setCount(filters.activeCount());
    badge->move(_button->sizeHint().width() - badge->width() + 2, -2);
    badge->raise();
}

QString NeedsYouFilterButton::tooltip() const
{
    return needsYouFiltersTooltip(_filters);
}

int NeedsYouFilterButton::badgeCount() const
{
    return _badge->isVisibleTo(this) ? static_cast<NeedsYouFilterBadge*>(_badge)->count() : 0;
}

} // namespace tolvik

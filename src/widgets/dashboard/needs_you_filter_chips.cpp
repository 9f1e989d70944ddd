#include "widgets/dashboard/needs_you_filter_chips.h"

#include "models/dashboard/attention_item.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/wrap_row.h"

#include <QHBoxLayout>

namespace tolvik {

NeedsYouFilterChip::NeedsYouFilterChip(QString label, QList<PickerOption> options, QWidget* parent)
    : QWidget(parent), _label(std::move(label)), _options(std::move(options)), _picker(new OptionPicker(this)),
      _clear(new AppIconButton(glyphs::kX, QStringLiteral("Clear ") + _label.toLower(), this))
{
    setObjectName(QStringLiteral("needsYouFilterChip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    _picker->setOptions(_options);
    _picker->setPlacement(MenuSide::bottom, MenuAlign::end);
    _picker->setMenuWidth(224);
    _picker->setSheetHeight(MenuSheetHeight::open);
    _picker->setTriggerBuilder([this](std::function<void()> toggle) -> QWidget* {
        _trigger = new AppButton(QString());
        _trigger->setObjectName(QStringLiteral("needsYouFilterTrigger"));
        _trigger->setSize(AppButtonSize::sm);
        _trigger->setTrailingIcon(glyphs::kChevronDown);
        connect(_trigger, &AppInteraction::tapped, this, [toggle] { toggle(); });
        apply();
        return _trigger;
    });
    _picker->setOnChanged([this](const QVariant& picked) { Q_EMIT changed(picked); });
    row->addWidget(_picker);
    _clear->setObjectName(QStringLiteral("needsYouFilterClear"));
    _clear->setIconSize(14);
    connect(_clear, &AppInteraction::tapped, this, [this] { Q_EMIT changed(QVariant()); });
    row->addWidget(_clear);
    apply();
}

int NeedsYouFilterChip::selectedIndex() const
{
    if (!_value.isValid())
        return -1;
    for (int i = 0; i < _options.size(); ++i) {
        if (_options[i].id == _value)
            return i;
    }
    return -1;
}

void NeedsYouFilterChip::setValue(const QVariant& value)
{
    _value = value;
    _picker->setValue(value);
    apply();
}

void NeedsYouFilterChip::apply()
{
    const int selected = selectedIndex();
    _clear->setVisible(selected >= 0);
    if (!_trigger)
        return;
    const QString chosen = selected >= 0 ? _options[selected].displayName : QString();
    _trigger->setLabel(selected >= 0 ? chosen : _label);
    _trigger->setVariant(selected >= 0 ? AppButtonVariant::secondary : AppButtonVariant::outline);
    _trigger->setTooltip(selected >= 0 ? _label + QStringLiteral(": ") + chosen : _label);
}

NeedsYouFilterChips::NeedsYouFilterChips(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("needsYouFilterChips"));
    QList<PickerOption> groups;
    for (const NeedsYouGroup group : {NeedsYouGroup::project, NeedsYouGroup::goal})
        groups.append(PickerOption{needsYouGroupName(group), needsYouGroupLabel(group)});
    QList<PickerOption> kinds;
    for (const AttentionKind kind : attentionKinds)
        kinds.append(PickerOption{attentionKindWire(kind), attentionKindLabel(kind)});
    auto* wrap = new WrapRow(8, this);
    _group = new NeedsYouFilterChip(QStringLiteral("Group by"), groups);
    _kind = new NeedsYouFilterChip(QStringLiteral("Kind"), kinds);
    wrap->add(_group);
    wrap->add(_kind);
    auto* column = new QHBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(wrap);
    connect(_group, &NeedsYouFilterChip::changed, this, &NeedsYouFilterChips::groupByChanged);
    connect(_kind, &NeedsYouFilterChip::changed, this, &NeedsYouFilterChips::kindChanged);
}

void NeedsYouFilterChips::setFilters(const QVariant& groupBy, const QVariant& kind)
{
    _group->setValue(groupBy);
    _kind->setValue(kind);
}

} // namespace tolvik

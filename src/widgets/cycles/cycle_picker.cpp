#include "widgets/cycles/cycle_picker.h"

#include "widgets/pickers/option_picker.h"
#include "widgets/ui/controls/small_button.h"

#include <QEvent>
#include <QHBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kCyclePickerGlyph = 0xE145; // refresh-cw

} // namespace

CyclePicker::CyclePicker(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("taskCyclePicker"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _picker = new OptionPicker(this);
    _picker->setObjectName(QStringLiteral("task-cycle-picker"));
    _picker->setSemanticLabel(QStringLiteral("Cycle"));
    _picker->setPlacement(MenuSide::bottom, MenuAlign::start);
    _picker->setMenuWidth(192);
    _picker->setOnChanged([this](const QVariant& value) { choose(value.toString()); });
    layout->addWidget(_picker);
    rebuild();
}

CyclePicker::~CyclePicker() = default;

void CyclePicker::setCycles(QList<Cycle> cycles)
{
    _cycles = std::move(cycles);
    rebuild();
}

void CyclePicker::setCurrentCycleId(std::optional<QString> cycleId)
{
    _current = std::move(cycleId);
    rebuild();
}

void CyclePicker::setTaskIds(QStringList taskIds)
{
    _taskIds = std::move(taskIds);
    rebuild();
}

void CyclePicker::setTriggerLabel(std::optional<QString> label)
{
    _triggerLabel = std::move(label);
    rebuild();
}

void CyclePicker::setCyclesShown(bool shown)
{
    _cyclesShown = shown;
    rebuild();
}

void CyclePicker::setMoveEnabled(bool enabled)
{
    _enabled = enabled;
    rebuild();
}

void CyclePicker::setBusy(bool busy)
{
    _busy = busy;
    rebuild();
}

bool CyclePicker::isShown() const
{
    if (!_cyclesShown)
        return false;
    const bool hasCurrent = cycleById(_cycles, _current).has_value();
    if (offeredCycles(_cycles).isEmpty() && !hasCurrent)
        return false;
    return _triggerLabel || _enabled || hasCurrent;
}

void CyclePicker::choose(const QString& optionId)
{
    const std::optional<QString> chosen = optionId == kNoCycleId ? std::nullopt : std::optional<QString>(optionId);
    if (_busy || chosen == _current)
        return;
    if (_triggerLabel && (!_enabled || _taskIds.isEmpty()))
        return;
    Q_EMIT cyclePicked(chosen.value_or(QString()));
}

void CyclePicker::rebuild()
{
    const QList<Cycle> offered = offeredCycles(_cycles);
    const std::optional<Cycle> current = cycleById(_cycles, _current);
    QList<PickerOption> options;
    PickerOption none;
    none.id = kNoCycleId;
    none.displayName = QStringLiteral("No cycle");
    none.icon = kCyclePickerGlyph;
    options.append(none);
    bool currentOffered = false;
    for (const Cycle& cycle : offered) {
        PickerOption option;
        option.id = cycle.id;
        option.displayName = cycle.label();
        option.icon = kCyclePickerGlyph;
        options.append(option);
        currentOffered = currentOffered || (current && current->id == cycle.id);
    }
    _picker->setOptions(options);
    _picker->setValue(_current.value_or(kNoCycleId));
    // A cycle in cooldown or done cannot be chosen again but still reads on the chip.
    if (current && !currentOffered)
        _picker->setPlaceholder(PickerPlaceholder{current->label(), kCyclePickerGlyph});
    else
        _picker->setPlaceholder(std::nullopt);
    if (_triggerLabel) {
        const QString label = *_triggerLabel;
        const bool opens = _enabled && !_taskIds.isEmpty();
        const bool busy = _busy;
        _picker->setReadOnly(false);
        _picker->setTriggerBuilder([label, opens, busy](std::function<void()> toggle) -> QWidget* {
            auto* button = new SmallButton(label, SmallButtonTone::outline);
            button->setObjectName(QStringLiteral("cyclePickerTrigger"));
            button->setIcon(kCyclePickerGlyph);
            button->setLoading(busy);
            button->setEnabled(opens);
            if (opens && !busy)
                QObject::connect(button, &SmallButton::tapped, button, std::move(toggle));
            return button;
        });
    } else {
        _picker->setTriggerBuilder({});
        _picker->setReadOnly(!_enabled);
    }
    applyVisibility();
}

bool CyclePicker::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::ParentChange)
        applyVisibility();
    return handled;
}

void CyclePicker::applyVisibility()
{
    // Hidden takes no room; a picker without a parent is never opened as a window.
    if (!isShown())
        hide();
    else if (parentWidget())
        show();
}

} // namespace tolvik

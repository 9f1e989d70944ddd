#include "widgets/calls/device_picker.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/display/volume_slider.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/menu_row.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_switch.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvik {
namespace {

constexpr char32_t kCheckGlyph = 0xE06C;
constexpr char32_t kChevronRightGlyph = 0xE06F;
constexpr char32_t kMicGlyph = 0xE118;
constexpr char32_t kSpeakerGlyph = 0xE1AB; // volume-2
constexpr double kMarkBox = 16;
constexpr double kMarkGlyph = 14;
constexpr double kRowIconGlyph = 16;
constexpr double kRowMarkGap = 8;
constexpr int kSwitchEdge = 10;

// A device row whose leading mark is the check, or a turning spinner while its switch runs.
class DeviceOptionRow final : public MenuRow
{
public:
    DeviceOptionRow(const QString& label, DeviceMark mark) : MenuRow(label), _mark(mark), _spin(this)
    {
        setObjectName(QStringLiteral("devicePicker.option"));
        setSelected(mark == DeviceMark::check);
        setLeading(MenuMark::ofPainter(kMarkBox, [this](QPainter& painter, const QRectF& box, const QColor&) {
            const AppTokens tokens = currentTokens();
            if (_mark == DeviceMark::spinner)
                paintAppGlyph(painter, box, glyphs::kLoader, kMarkGlyph, tokens.color(ColorRole::TextSecondary),
                              _spin.degrees());
            else if (_mark == DeviceMark::check)
                paintAppGlyph(painter, box, kCheckGlyph, kMarkGlyph, tokens.color(ColorRole::Accent));
        }));
        setAccessibleDescription(mark == DeviceMark::spinner ? QStringLiteral("Switching")
                                 : mark == DeviceMark::check ? QStringLiteral("In use")
                                                             : QString());
        if (mark == DeviceMark::spinner)
            _spin.start();
    }

    DeviceMark mark() const { return _mark; }

private:
    DeviceMark _mark;
    SpinnerRotation _spin;
};

} // namespace

QWidget* deviceSwitchRow(const DeviceMenuSwitch& entry, std::function<void(bool)> onChange, char32_t icon)
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("devicePicker.switchRow"));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, kSwitchEdge, 0);
    layout->setSpacing(0);
    auto* row = new MenuRow(entry.label);
    row->setObjectName(QStringLiteral("devicePicker.switchLabel"));
    if (icon != 0)
        row->setLeading(MenuMark::ofGlyph(icon, kRowIconGlyph));
    layout->addWidget(row, 1);
    auto* toggle = new AppSwitch;
    toggle->setObjectName(QStringLiteral("devicePicker.switch"));
    toggle->setSwitchSize(AppSwitchSize::md);
    toggle->setSemanticLabel(entry.label);
    toggle->setValueAtOnce(entry.value);
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    const bool value = entry.value;
    QObject::connect(row, &AppInteraction::tapped, box, [onChange, value] { onChange(!value); });
    QObject::connect(toggle, &AppSwitch::toggled, box, [onChange](bool next) { onChange(next); });
    return box;
}

// ---------------------------------------------------------------- half-pill

double PillHalfBorder::radiusFor(const QRectF& rect)
{
    return std::min(rect.width(), rect.height() / 2);
}

QPainterPath PillHalfBorder::pathOf(const QRectF& rect)
{
    const double r = radiusFor(rect);
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    path.moveTo(rect.topLeft());
    path.lineTo(rect.right() - r, rect.top());
    path.arcTo(QRectF(rect.right() - 2 * r, rect.top(), 2 * r, 2 * r), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - r);
    path.arcTo(QRectF(rect.right() - 2 * r, rect.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
    path.lineTo(rect.bottomLeft());
    path.closeSubpath();
    return path;
}

QPainterPath PillHalfBorder::innerPath(const QRectF& rect) const
{
    if (!side)
        return pathOf(rect);
    const double inset = side->width * (1 - (side->strokeAlign + 1) / 2);
    return pathOf(rect.adjusted(inset, inset, -inset, -inset));
}

void PillHalfBorder::paint(QPainter& painter, const QRectF& rect) const
{
    if (!side || side->width <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(side->color, side->width));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(pathOf(rect));
    painter.restore();
}

PillHalfBorder PillHalfBorder::scale(double factor) const
{
    if (!side)
        return *this;
    PillBorderSide scaled = *side;
    scaled.width = std::max(0.0, scaled.width * factor);
    return PillHalfBorder{scaled};
}

// ---------------------------------------------------------------- trigger

DevicePickerTrigger::DevicePickerTrigger(const QString& title, DevicePickerTone tone, std::optional<double> width,
                                         QWidget* parent)
    : AppInteraction(parent), _tone(std::move(tone)), _width(width), _turn([this] { update(); })
{
    setObjectName(QStringLiteral("devicePicker.trigger"));
    setTouchTarget(false);
    setAccessibleName(title + QStringLiteral(" settings"));
    const double w = fixedWidth();
    setMinimumWidth(int(std::ceil(w)));
    setMaximumWidth(int(std::ceil(w)));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
}

double DevicePickerTrigger::fixedWidth() const
{
    return _width ? *_width : kMaxWidth;
}

void DevicePickerTrigger::setTone(DevicePickerTone tone)
{
    _tone = std::move(tone);
    update();
}

void DevicePickerTrigger::setOpen(bool open, bool animate)
{
    if (_open == open && animate)
        return;
    _open = open;
    if (animate && isVisible())
        _turn.animateTo(open ? 0.5 : 0.0, kTurnMs);
    else
        _turn.jumpTo(open ? 0.5 : 0.0);
}

QSize DevicePickerTrigger::contentSize() const
{
    return QSize(int(std::ceil(fixedWidth())), 44);
}

void DevicePickerTrigger::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = PillHalfBorder::pathOf(box);
    painter.fillPath(shape, state.hot() ? _tone.hoverBackground : _tone.background);
    if (state.focused) {
        const AppTokens tokens = currentTokens();
        PillHalfBorder{PillBorderSide{tokens.color(ColorRole::Accent), 2, -1}}.paint(painter,
                                                                                     box.adjusted(1, 1, -1, -1));
    }
    paintAppGlyph(painter, box, glyphs::kChevronDown, 14, _tone.foreground, _turn.value() * 360);
}

// ---------------------------------------------------------------- choices

void DeviceChoices::pick(const QString& id)
{
    if (!_pending.pick(_model, id))
        return;
    Q_EMIT deviceChosen(id);
    Q_EMIT rowsChanged();
}

QList<QWidget*> DeviceChoices::build()
{
    QList<QWidget*> rows;
    const QList<DevicePickerEntry> entries = devicePickerEntries(_model);
    for (const DevicePickerEntry& entry : entries) {
        switch (entry.kind) {
        case DevicePickerEntry::Kind::option: {
            const CallDeviceOption& option = _model.options.at(entry.index);
            auto* row = new DeviceOptionRow(option.label, _pending.markFor(_model, option.id));
            if (!option.detail.isEmpty())
                row->setSubtitle(option.detail);
            const QString id = option.id;
            QPointer<DeviceChoices> self(this);
            // Queued: the pick redraws the rows, and this row is one of them.
            connect(row, &AppInteraction::tapped, this, [self, id] {
                QMetaObject::invokeMethod(
                    self,
                    [self, id] {
                        if (self)
                            self->pick(id);
                    },
                    Qt::QueuedConnection);
            });
            rows.append(row);
            break;
        }
        case DevicePickerEntry::Kind::separator:
            rows.append(new MenuSeparator);
            break;
        case DevicePickerEntry::Kind::volume: {
            const DeviceVolumeSlider& volume = *_model.volume;
            const char32_t icon = _model.title == QStringLiteral("Speaker") ? kSpeakerGlyph : kMicGlyph;
            QPointer<DeviceChoices> self(this);
            auto* slider = new VolumeSlider(
                icon, volume.label, volume.value,
                [self](int percent) {
                    if (self)
                        Q_EMIT self->volumeChanged(percent);
                },
                [self](int percent) {
                    if (self)
                        Q_EMIT self->volumeChangeEnded(percent);
                });
            slider->setObjectName(QStringLiteral("devicePicker.volume"));
            rows.append(slider);
            break;
        }
        case DevicePickerEntry::Kind::deviceSwitch: {
            const int index = entry.index;
            QPointer<DeviceChoices> self(this);
            rows.append(deviceSwitchRow(_model.switches.at(index), [self, index](bool value) {
                if (self)
                    Q_EMIT self->switchToggled(index, value);
            }));
            break;
        }
        }
    }
    return rows;
}

namespace {

// Runs a model's actions for what its picker tells.
void runModelActions(DeviceChoices* choices, QObject* context)
{
    QObject::connect(choices, &DeviceChoices::deviceChosen, context, [choices](const QString& id) {
        if (choices->model().onSelect)
            choices->model().onSelect(id);
    });
    QObject::connect(choices, &DeviceChoices::switchToggled, context, [choices](int index, bool value) {
        const auto& switches = choices->model().switches;
        if (index >= 0 && index < switches.size() && switches.at(index).onChanged)
            switches.at(index).onChanged(value);
    });
    QObject::connect(choices, &DeviceChoices::volumeChanged, context, [choices](int percent) {
        const auto& volume = choices->model().volume;
        if (volume && volume->onChanged)
            volume->onChanged(percent);
    });
    QObject::connect(choices, &DeviceChoices::volumeChangeEnded, context, [choices](int percent) {
        const auto& volume = choices->model().volume;
        if (volume && volume->onChangeEnd)
            volume->onChangeEnd(percent);
    });
}

} // namespace

// ---------------------------------------------------------------- picker

DevicePicker::DevicePicker(DevicePickerModel model, DevicePickerTone tone, std::optional<double> width,
                           QWidget* parent)
    : QWidget(parent), _choices(new DeviceChoices(this)), _tone(tone)
{
    setObjectName(QStringLiteral("devicePicker"));
    _choices->setModel(std::move(model));
    runModelActions(_choices, this);
    connect(_choices, &DeviceChoices::deviceChosen, this, &DevicePicker::deviceChosen);
    connect(_choices, &DeviceChoices::switchToggled, this, &DevicePicker::switchToggled);
    connect(_choices, &DeviceChoices::volumeChanged, this, &DevicePicker::volumeChanged);
    connect(_choices, &DeviceChoices::volumeChangeEnded, this, &DevicePicker::volumeChangeEnded);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    AnchoredMenuOptions options;
    options.side = MenuSide::top;
    options.align = MenuAlign::center;
    options.width = kMenuWidth;
    options.inPlace = true;
    QPointer<DevicePicker> self(this);
    options.onOpenChanged = [self](bool open) {
        if (self && self->_trigger)
            self->_trigger->setOpen(open);
    };
    _menu = new AnchoredMenu(
        [this, width](AnchoredMenuController& controller) -> QWidget* {
            _controller = &controller;
            auto* trigger = new DevicePickerTrigger(_choices->model().title, _tone, width);
            connect(trigger, &AppInteraction::tapped, this, [this] { toggle(); });
            _trigger = trigger;
            return trigger;
        },
        [this](AnchoredMenuController&) { return _choices->build(); }, options, this);
    layout->addWidget(_menu);
    connect(_choices, &DeviceChoices::rowsChanged, this, [this] { _menu->refresh(); });
}

DevicePicker::~DevicePicker() = default;

void DevicePicker::setModel(DevicePickerModel model)
{
    _choices->setModel(std::move(model));
    if (_trigger)
        _trigger->setAccessibleName(_choices->model().title + QStringLiteral(" settings"));
    _menu->refresh();
}

void DevicePicker::setTone(DevicePickerTone tone)
{
    _tone = tone;
    if (_trigger)
        _trigger->setTone(std::move(tone));
}

bool DevicePicker::isOpen() const
{
    return _menu->isOpen();
}

void DevicePicker::toggle()
{
    if (_menu->isOpen()) {
        _menu->close();
        return;
    }
    QPointer<DevicePicker> self(this);
    Q_EMIT aboutToOpen();
    if (self && _choices->model().onOpen)
        _choices->model().onOpen();
    if (self)
        _menu->open();
}

// ---------------------------------------------------------------- "More" row

DeviceMenuRow::DeviceMenuRow(const QString& label, char32_t icon, bool value, std::optional<DevicePickerModel> model,
                             QWidget* parent)
    : QWidget(parent), _label(label), _icon(icon), _value(value), _choices(new DeviceChoices(this)),
      _turn([this] {
          if (_row)
              _row->update();
      })
{
    setObjectName(QStringLiteral("deviceMenuRow"));
    runModelActions(_choices, this);
    connect(_choices, &DeviceChoices::deviceChosen, this, &DeviceMenuRow::deviceChosen);
    connect(_choices, &DeviceChoices::switchToggled, this, &DeviceMenuRow::switchToggled);
    connect(_choices, &DeviceChoices::rowsChanged, this, [this] { rebuildChoices(); });

    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    auto* top = new QWidget;
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, kSwitchEdge, 0);
    topLayout->setSpacing(0);
    _row = new MenuRow(label);
    _row->setObjectName(QStringLiteral("deviceMenuRow.row"));
    topLayout->addWidget(_row, 1);
    _switch = new AppSwitch;
    _switch->setObjectName(QStringLiteral("deviceMenuRow.switch"));
    _switch->setSwitchSize(AppSwitchSize::md);
    _switch->setSemanticLabel(label);
    _switch->setValueAtOnce(value);
    topLayout->addWidget(_switch, 0, Qt::AlignVCenter);
    _column->addWidget(top);
    _choiceBox = new QWidget;
    _choiceBox->setObjectName(QStringLiteral("deviceMenuRow.choices"));
    auto* choiceLayout = new QVBoxLayout(_choiceBox);
    choiceLayout->setContentsMargins(0, 0, 0, 0);
    choiceLayout->setSpacing(0);
    _choiceBox->hide();
    _column->addWidget(_choiceBox);

    connect(_row, &AppInteraction::tapped, this, [this] { toggleExpanded(); });
    connect(_switch, &AppSwitch::toggled, this, &DeviceMenuRow::toggled);
    setModel(std::move(model));
}

void DeviceMenuRow::setValue(bool value)
{
    _value = value;
    _switch->setValue(value);
}

void DeviceMenuRow::setIcon(char32_t icon)
{
    _icon = icon;
    applyLeading();
}

void DeviceMenuRow::setModel(std::optional<DevicePickerModel> model)
{
    _hasModel = model.has_value();
    _choices->setModel(model ? std::move(*model) : DevicePickerModel{});
    if (!_hasModel && _expanded) {
        _expanded = false;
        _turn.jumpTo(0);
    }
    _row->setAccessibleDescription(_hasModel ? (_expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"))
                                             : QString());
    applyLeading();
    rebuildChoices();
}

void DeviceMenuRow::applyLeading()
{
    if (!_hasModel) {
        _row->setLeading(MenuMark::ofGlyph(_icon, kRowIconGlyph));
        return;
    }
    const double width = kMarkGlyph + kRowMarkGap + kRowIconGlyph;
    _row->setLeading(MenuMark::ofPainter(width, [this](QPainter& painter, const QRectF& box, const QColor& ink) {
        const double midY = box.center().y();
        const QRectF chevron(box.left(), midY - kMarkGlyph / 2, kMarkGlyph, kMarkGlyph);
        paintAppGlyph(painter, chevron, kChevronRightGlyph, kMarkGlyph, ink, _turn.value() * 90);
        const QRectF icon(chevron.right() + kRowMarkGap, midY - kRowIconGlyph / 2, kRowIconGlyph, kRowIconGlyph);
        paintAppGlyph(painter, icon, _icon, kRowIconGlyph, ink);
    }));
}

void DeviceMenuRow::toggleExpanded()
{
    if (!_hasModel)
        return;
    if (!_expanded) {
        QPointer<DeviceMenuRow> self(this);
        Q_EMIT aboutToOpen();
        if (self && _choices->model().onOpen)
            _choices->model().onOpen();
        if (!self)
            return;
    }
    _expanded = !_expanded;
    // Nothing animates unseen: a row unfolded before it shows starts turned.
    if (isVisible())
        _turn.animateTo(_expanded ? 1.0 : 0.0, kTurnMs);
    else
        _turn.jumpTo(_expanded ? 1.0 : 0.0);
    _row->setAccessibleDescription(_expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
    rebuildChoices();
    Q_EMIT expandedChanged(_expanded);
}

void DeviceMenuRow::rebuildChoices()
{
    auto* layout = static_cast<QVBoxLayout*>(_choiceBox->layout());
    // Later: a tapped row may be among them.
    for (QWidget* row : std::as_const(_choiceRows)) {
        layout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    _choiceRows.clear();
    if (!_hasModel || !_expanded) {
        _choiceBox->hide();
        return;
    }
    _choiceRows = _choices->build();
    for (QWidget* row : std::as_const(_choiceRows))
        layout->addWidget(row);
    _choiceBox->show();
}

} // namespace tolvik

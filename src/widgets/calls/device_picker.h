#pragma once

#include "core/calls/call_device_picker.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/motion/app_transition.h"

#include <QColor>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QVBoxLayout;

namespace tolvik {

class AnchoredMenu;
class AnchoredMenuController;
class AppSwitch;
class MenuRow;

// The line a half-pill is outlined with; `strokeAlign` -1 draws inside the edge, 0 on it, 1 outside.
struct PillBorderSide
{
    QColor color;
    double width = 1;
    double strokeAlign = -1;

    bool operator==(const PillBorderSide&) const = default;
};

// The shape of a device picker's trigger: square on the left, a rounded end of radius
// min(width, height / 2) on the right, whatever the text direction.
struct PillHalfBorder
{
    std::optional<PillBorderSide> side;

    static double radiusFor(const QRectF& rect);
    static QPainterPath pathOf(const QRectF& rect);
    QPainterPath outerPath(const QRectF& rect) const { return pathOf(rect); }
    // The rectangle shrunk by the side's width x (1 - (strokeAlign + 1) / 2) on every side.
    QPainterPath innerPath(const QRectF& rect) const;
    // Strokes the path with the side; nothing without one.
    void paint(QPainter& painter, const QRectF& rect) const;
    PillHalfBorder copyWith(std::optional<PillBorderSide> nextSide) const { return PillHalfBorder{nextSide}; }
    PillHalfBorder scale(double factor) const;

    bool operator==(const PillHalfBorder&) const = default;
};

// An on/off row: the label (after the icon, when given) fills the row, a medium switch sits at
// its end; a tap on the label gives the opposite of the entry's value, the switch its new one.
QWidget* deviceSwitchRow(const DeviceMenuSwitch& entry, std::function<void(bool)> onChange, char32_t icon = 0);

// The colours of the dock control a picker sits beside.
struct DevicePickerTone
{
    QColor background;
    QColor foreground;
    QColor hoverBackground;
};

// The half-pill with a chevron that opens a device picker; the chevron turns half a turn while open.
class DevicePickerTrigger : public AppInteraction
{
    Q_OBJECT

public:
    static constexpr double kMinWidth = 20;
    static constexpr double kMaxWidth = 24;
    static constexpr int kTurnMs = 150;

    DevicePickerTrigger(const QString& title, DevicePickerTone tone, std::optional<double> width,
                        QWidget* parent = nullptr);

    void setTone(DevicePickerTone tone);
    // `animate` false (or unseen) turns the chevron at once.
    void setOpen(bool open, bool animate = true);
    bool isOpen() const { return _open; }
    // 0 closed .. 0.5 open, in turns.
    double turn() const { return _turn.value(); }
    double fixedWidth() const;

protected:
    QSize contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override;
    double paintOpacity() const override { return 1.0; }

private:
    DevicePickerTone _tone;
    std::optional<double> _width;
    bool _open = false;
    AppTransition _turn;
};

// The rows shared by the pop-up picker and the unfolding camera row. A device row marks the
// device in use, or a spinner on the device just picked while the page switches.
class DeviceChoices : public QObject
{
    Q_OBJECT

public:
    explicit DeviceChoices(QObject* parent = nullptr) : QObject(parent) {}

    void setModel(DevicePickerModel model) { _model = std::move(model); }
    const DevicePickerModel& model() const { return _model; }
    const PendingDevice& pending() const { return _pending; }
    // New rows for the current model, in the order of devicePickerEntries.
    QList<QWidget*> build();
    // A tap on a device row: nothing for the marked device, else it becomes pending and is told.
    void pick(const QString& id);

Q_SIGNALS:
    void deviceChosen(const QString& id);
    void switchToggled(int index, bool value);
    void volumeChanged(int percent);
    void volumeChangeEnded(int percent);
    // The rows need drawing again (the pending device moved).
    void rowsChanged();

private:
    DevicePickerModel _model;
    PendingDevice _pending;
};

// The dock's device picker: a half-pill trigger that opens a menu of the model's devices above
// itself, 288 wide and centred. Opening tells `aboutToOpen` first. Every choice is told by a
// signal and runs the model's action with it; a new model redraws an open menu.
class DevicePicker : public QWidget
{
    Q_OBJECT

public:
    static constexpr double kMenuWidth = 288;

    DevicePicker(DevicePickerModel model, DevicePickerTone tone, std::optional<double> width = std::nullopt,
                 QWidget* parent = nullptr);
    ~DevicePicker() override;

    void setModel(DevicePickerModel model);
    const DevicePickerModel& model() const { return _choices->model(); }
    void setTone(DevicePickerTone tone);
    DevicePickerTrigger* trigger() const { return _trigger; }
    AnchoredMenu* menu() const { return _menu; }
    bool isOpen() const;
    // The trigger's press: opens (after aboutToOpen) or closes.
    void toggle();
    // What a tap on a device row does.
    void pick(const QString& id) { _choices->pick(id); }
    const PendingDevice& pending() const { return _choices->pending(); }

Q_SIGNALS:
    void aboutToOpen();
    void deviceChosen(const QString& id);
    void switchToggled(int index, bool value);
    void volumeChanged(int percent);
    void volumeChangeEnded(int percent);

private:
    DeviceChoices* _choices;
    DevicePickerTone _tone;
    AnchoredMenu* _menu = nullptr;
    QPointer<DevicePickerTrigger> _trigger;
    AnchoredMenuController* _controller = nullptr;
};

// The camera row of the dock's "More" menu: a row with the camera icon and a switch; with a model
// the row unfolds the device list beneath it (telling `aboutToOpen` first). Starts folded.
class DeviceMenuRow : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTurnMs = 150;

    DeviceMenuRow(const QString& label, char32_t icon, bool value, std::optional<DevicePickerModel> model,
                  QWidget* parent = nullptr);

    void setValue(bool value);
    void setIcon(char32_t icon);
    void setModel(std::optional<DevicePickerModel> model);
    bool isExpanded() const { return _expanded; }
    // Unfolds or folds; nothing without a model.
    void toggleExpanded();
    MenuRow* row() const { return _row; }
    AppSwitch* valueSwitch() const { return _switch; }
    // The device rows shown while unfolded.
    QList<QWidget*> choiceRows() const { return _choiceRows; }
    const PendingDevice& pending() const { return _choices->pending(); }

Q_SIGNALS:
    void toggled(bool value);
    void aboutToOpen();
    void expandedChanged(bool expanded);
    void deviceChosen(const QString& id);
    void switchToggled(int index, bool value);

private:
    void rebuildChoices();
    void applyLeading();

    QString _label;
    char32_t _icon;
    bool _value;
    bool _hasModel = false;
    bool _expanded = false;
    DeviceChoices* _choices;
    MenuRow* _row = nullptr;
    AppSwitch* _switch = nullptr;
    QVBoxLayout* _column = nullptr;
    QWidget* _choiceBox = nullptr;
    QList<QWidget*> _choiceRows;
    AppTransition _turn;
};

} // namespace tolvik

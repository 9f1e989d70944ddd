#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

enum class CallDeviceKind { camera, microphone, speaker };

// "camera", "microphone", "speaker": the words the call page keys its device switches by.
QString callDeviceKindWord(CallDeviceKind kind);

// A two-state dock control: on (camera on, sharing, panel open) or off; the badge shows the
// unread count while inactive and the count is above 0 (only the chat control has one).
struct DockToggle
{
    bool active = false;
    std::function<void()> onPressed;
    int badgeCount = 0;

    bool showsBadge() const { return !active && badgeCount > 0; }
};

// An on/off row of a device picker; `onChanged` gets the new value.
struct DeviceMenuSwitch
{
    QString label;
    bool value = false;
    std::function<void(bool)> onChanged;
};

// One device as a picker lists it.
struct CallDeviceOption
{
    QString id;
    QString label;
    QString detail;

    bool operator==(const CallDeviceOption&) const = default;
};

// The call page's devices as the dock builds its pickers from them, in the engine's order.
struct CallDeviceLists
{
    QList<CallDeviceOption> cameras;
    QList<CallDeviceOption> microphones;
    QList<CallDeviceOption> speakers;
    QString selectedCamera;
    QString selectedMicrophone;
    QString selectedSpeaker;
    // The kind whose switch runs; none when no switch runs.
    std::optional<CallDeviceKind> switching;

    bool operator==(const CallDeviceLists&) const = default;
};

// A volume slider inside a picker: percent 0..100.
struct DeviceVolumeSlider
{
    QString label; // "Microphone volume", "Speaker volume"
    int value = 100;
    std::function<void(int)> onChanged;
    std::function<void(int)> onChangeEnd;
};

// What one device picker shows, rebuilt with the dock; the picker keeps no copy of it.
struct DevicePickerModel
{
    QString title; // "Microphone", "Speaker" or "Camera"
    QList<CallDeviceOption> options;
    QString selectedId;
    std::function<void(const QString& id)> onSelect;
    // A switch of this kind runs on the call page.
    bool switching = false;
    std::optional<DeviceVolumeSlider> volume;
    // Called before the list shows (the page reloads its devices).
    std::function<void()> onOpen;
    QList<DeviceMenuSwitch> switches;
};

// The rows of a picker in order: the devices, a separator, the slider, a separator, the switches;
// a separator only between groups that are there.
struct DevicePickerEntry
{
    enum class Kind { option, separator, volume, deviceSwitch };
    Kind kind = Kind::option;
    int index = 0; // into options or switches

    bool operator==(const DevicePickerEntry&) const = default;
};
QList<DevicePickerEntry> devicePickerEntries(const DevicePickerModel& model);

enum class DeviceMark { none, spinner, check };

// The device the user picked last in one picker control. A pick of the marked device is not
// sent; another becomes pending and is for the control to send. The spinner shows on the pending device while the
// page says a switch runs; the check follows the page's selected id, so a failed switch leaves it
// on the old device.
class PendingDevice
{
public:
    // Whether the pick is to be sent to the model's select action.
    bool pick(const DevicePickerModel& model, const QString& id);
    DeviceMark markFor(const DevicePickerModel& model, const QString& id) const;
    const std::optional<QString>& id() const { return _id; }

private:
    std::optional<QString> _id;
};

// The dock offers a camera picker with two cameras or more, or with the blur switch.
bool offersCameraPicker(const DevicePickerModel& camera);

} // namespace tolvik

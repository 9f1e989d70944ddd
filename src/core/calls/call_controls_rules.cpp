#include "core/calls/call_controls_rules.h"

namespace tolvik {
namespace {

constexpr char32_t kControlsHangUp = 0xE138; // phone-off

DockToggle controlsToggle(bool active, const std::function<void()>& onPressed)
{
    DockToggle toggle;
    toggle.active = active;
    toggle.onPressed = onPressed;
    return toggle;
}

DockDeviceToggle controlsDeviceToggle(bool active, const std::function<void()>& onPressed,
                                      std::optional<DevicePickerModel> picker)
{
    DockDeviceToggle toggle;
    toggle.active = active;
    toggle.onPressed = onPressed;
    toggle.picker = std::move(picker);
    return toggle;
}

// A slider that moves the mix while dragged and stores the volume once, at the drag's end.
DeviceVolumeSlider controlsVolume(const QString& label, int value, const std::function<void(int, bool)>& onVolume)
{
    DeviceVolumeSlider slider;
    slider.label = label;
    slider.value = value;
    slider.onChanged = [onVolume](int volume) {
        if (onVolume)
            onVolume(volume, false);
    };
    slider.onChangeEnd = [onVolume](int volume) {
        if (onVolume)
            onVolume(volume, true);
    };
    return slider;
}

} // namespace

QString callDeviceTitle(CallDeviceKind kind)
{
    switch (kind) {
    case CallDeviceKind::camera:
        return QStringLiteral("Camera");
    case CallDeviceKind::microphone:
        return QStringLiteral("Microphone");
    case CallDeviceKind::speaker:
        return QStringLiteral("Speaker");
    }
    return {};
}

DevicePickerModel callDevicePicker(const CallDeviceLists& devices, CallDeviceKind kind,
                                   std::function<void(CallDeviceKind, const QString&)> onSelect,
                                   std::function<void(CallDeviceKind)> onOpen, std::optional<DeviceMenuSwitch> toggle,
                                   std::optional<DeviceVolumeSlider> volume)
{
    DevicePickerModel model;
    model.title = callDeviceTitle(kind);
    switch (kind) {
    case CallDeviceKind::camera:
        model.options = devices.cameras;
        model.selectedId = devices.selectedCamera;
        break;
    case CallDeviceKind::microphone:
        model.options = devices.microphones;
        model.selectedId = devices.selectedMicrophone;
        break;
    case CallDeviceKind::speaker:
        model.options = devices.speakers;
        model.selectedId = devices.selectedSpeaker;
        break;
    }
    model.switching = devices.switching == kind;
    model.onSelect = [onSelect = std::move(onSelect), kind](const QString& id) {
        if (onSelect)
            onSelect(kind, id);
    };
    model.onOpen = [onOpen = std::move(onOpen), kind] {
        if (onOpen)
            onOpen(kind);
    };
    model.volume = std::move(volume);
    if (toggle)
        model.switches.append(std::move(*toggle));
    return model;
}

CallDockInputs callControlsDock(const CallControlsInputs& inputs)
{
    CallDockInputs dock;
    std::optional<DevicePickerModel> cameraMenu;
    if (inputs.devices.cameras.size() >= 2 || inputs.blurBackground)
        cameraMenu = callDevicePicker(inputs.devices, CallDeviceKind::camera, inputs.onSelectDevice,
                                      inputs.onOpenDevices, inputs.blurBackground);
    dock.camera = controlsDeviceToggle(!inputs.cameraOff, inputs.onToggleVideo, std::move(cameraMenu));
    dock.screenShare = controlsToggle(inputs.sharing, inputs.onToggleScreenShare);
    dock.people = controlsToggle(inputs.peopleOpen, inputs.onTogglePeople);
    dock.chat = inputs.chat;
    dock.transcript = inputs.transcript;
    dock.speaker = controlsDeviceToggle(
        !inputs.deafened, inputs.onToggleDeafen,
        callDevicePicker(inputs.devices, CallDeviceKind::speaker, inputs.onSelectDevice, inputs.onOpenDevices,
                         std::nullopt,
                         controlsVolume(QStringLiteral("Speaker volume"), inputs.outputVolume, inputs.onOutputVolume)));
    // The microphone's active state is "muted" (its on tone marks the muted microphone).
    dock.mic = controlsDeviceToggle(
        inputs.muted, inputs.onToggleMute,
        callDevicePicker(inputs.devices, CallDeviceKind::microphone, inputs.onSelectDevice, inputs.onOpenDevices,
                         inputs.noiseCancellation,
                         controlsVolume(QStringLiteral("Microphone volume"), inputs.inputVolume, inputs.onInputVolume)));
    dock.onSwap = inputs.onSwap;
    dock.onMinimize = inputs.onMinimize;
    dock.onEnd = inputs.onEnd;
    dock.endIcon = kControlsHangUp;
    dock.endLabel = QStringLiteral("End call");
    dock.ending = false;
    dock.dense = false;
    return dock;
}

} // namespace tolvik

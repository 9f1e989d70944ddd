#pragma once

#include "core/calls/call_dock_rules.h"

#include <functional>
#include <optional>

namespace tolvik {

// The call page's media state and actions as the dock is built from them on every rebuild.
struct CallControlsInputs
{
    bool muted = false;
    bool deafened = false;
    bool cameraOff = true;
    bool sharing = false;
    bool peopleOpen = false;
    std::function<void()> onToggleMute;
    std::function<void()> onToggleDeafen;
    std::function<void()> onToggleVideo;
    std::function<void()> onToggleScreenShare;
    std::function<void()> onTogglePeople;
    std::function<void()> onEnd;
    // Absent when the call cannot be minimised.
    std::function<void()> onMinimize;
    // Present only while a held call can be swapped with the active one.
    std::function<void()> onSwap;
    std::optional<DockToggle> chat;
    // Present only while a transcript is offered.
    std::optional<DockToggle> transcript;
    CallDeviceLists devices;
    std::function<void(CallDeviceKind, const QString& id)> onSelectDevice;
    std::function<void(CallDeviceKind)> onOpenDevices;
    int inputVolume = 100;
    int outputVolume = 100;
    // `save` false while a slider is dragged, true at the drag's end (the volume is stored).
    std::function<void(int volume, bool save)> onInputVolume;
    std::function<void(int volume, bool save)> onOutputVolume;
    // Only where the media engine supports the effect.
    std::optional<DeviceMenuSwitch> noiseCancellation;
    std::optional<DeviceMenuSwitch> blurBackground;
};

// "Camera", "Microphone", "Speaker".
QString callDeviceTitle(CallDeviceKind kind);

// One device menu: the kind's devices and the one in use, `switching` only for the kind being
// switched, picks and opening told with the kind, the toggle as its one switch.
DevicePickerModel callDevicePicker(const CallDeviceLists& devices, CallDeviceKind kind,
                                   std::function<void(CallDeviceKind, const QString&)> onSelect,
                                   std::function<void(CallDeviceKind)> onOpen,
                                   std::optional<DeviceMenuSwitch> toggle = std::nullopt,
                                   std::optional<DeviceVolumeSlider> volume = std::nullopt);

// The dock of the call page: camera (its menu only with two cameras or the blur switch), share,
// people, chat and transcript as given, speaker and microphone always with their menus (with the
// volume sliders), swap, minimise and the end button "End call".
CallDockInputs callControlsDock(const CallControlsInputs& inputs);

} // namespace tolvik

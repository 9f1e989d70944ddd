#include "core/calls/call_device_picker.h"

namespace tolvik {

QString callDeviceKindWord(CallDeviceKind kind)
{
    switch (kind) {
    case CallDeviceKind::camera:
        return QStringLiteral("camera");
    case CallDeviceKind::microphone:
        return QStringLiteral("microphone");
    case CallDeviceKind::speaker:
        return QStringLiteral("speaker");
    }
    return {};
}

QList<DevicePickerEntry> devicePickerEntries(const DevicePickerModel& model)
{
    using Kind = DevicePickerEntry::Kind;
    QList<DevicePickerEntry> entries;
    for (int i = 0; i < model.options.size(); ++i)
        entries.append({Kind::option, i});
    const bool hasOptions = !model.options.isEmpty();
    const bool hasVolume = model.volume.has_value();
    if (hasOptions && hasVolume)
        entries.append({Kind::separator, 0});
    if (hasVolume)
        entries.append({Kind::volume, 0});
    if (!model.switches.isEmpty() && (hasOptions || hasVolume))
        entries.append({Kind::separator, 0});
    for (int i = 0; i < model.switches.size(); ++i)
        entries.append({Kind::deviceSwitch, i});
    return entries;
}

bool PendingDevice::pick(const DevicePickerModel& model, const QString& id)
{
    if (id == model.selectedId)
        return false;
    _id = id;
    return true;
}

DeviceMark PendingDevice::markFor(const DevicePickerModel& model, const QString& id) const
{
    if (model.switching && _id == id)
        return DeviceMark::spinner;
    if (id == model.selectedId)
        return DeviceMark::check;
    return DeviceMark::none;
}

bool offersCameraPicker(const DevicePickerModel& camera)
{
    return camera.options.size() >= 2 || !camera.switches.isEmpty();
}

} // namespace tolvik

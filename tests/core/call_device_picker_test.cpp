#include "core/calls/call_device_picker.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

CallDeviceOption option(const char* id, const char* label)
{
    return CallDeviceOption{QString::fromLatin1(id), QString::fromLatin1(label), QString()};
}

// What a pretend page reports to its microphone picker.
struct PretendPage
{
    QString selected = QStringLiteral("mic-a");
    bool switching = false;

    DevicePickerModel microphone(bool withVolume = true, bool withSwitch = true) const
    {
        DevicePickerModel model;
        model.title = QStringLiteral("Microphone");
        model.options = {option("mic-a", "Built-in Microphone"), option("mic-b", "USB Headset")};
        model.selectedId = selected;
        model.switching = switching;
        if (withVolume)
            model.volume = DeviceVolumeSlider{QStringLiteral("Microphone volume"), 80, {}, {}};
        if (withSwitch)
            model.switches = {DeviceMenuSwitch{QStringLiteral("Noise cancellation"), true, {}}};
        return model;
    }
};

TEST(DevicePickerModel, EntriesPutSeparatorsOnlyBetweenGroupsThatAreThere)
{
    using Kind = DevicePickerEntry::Kind;
    PretendPage page;
    struct Case
    {
        const char* name;
        DevicePickerModel model;
        QList<Kind> kinds;
    };
    DevicePickerModel camera;
    camera.options = {option("cam-a", "Webcam")};
    DevicePickerModel empty = page.microphone(true, true);
    empty.options.clear();
    DevicePickerModel onlySwitch = page.microphone(false, true);
    onlySwitch.options.clear();
    const Case cases[] = {
        {"microphone", page.microphone(),
         {Kind::option, Kind::option, Kind::separator, Kind::volume, Kind::separator, Kind::deviceSwitch}},
        {"camera without blur or slider", camera, {Kind::option}},
        {"devices and switch", page.microphone(false, true), {Kind::option, Kind::option, Kind::separator, Kind::deviceSwitch}},
        {"no devices", empty, {Kind::volume, Kind::separator, Kind::deviceSwitch}},
        {"a switch alone", onlySwitch, {Kind::deviceSwitch}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<Kind> kinds;
        for (const DevicePickerEntry& entry : devicePickerEntries(c.model))
            kinds.append(entry.kind);
        EXPECT_EQ(kinds, c.kinds);
    }
}

TEST(DevicePickerModel, APendingDeviceSpinsWhileSwitchingAndTheCheckFollowsThePage)
{
    PretendPage page;
    PendingDevice pending;
    EXPECT_FALSE(pending.pick(page.microphone(), QStringLiteral("mic-a")));
    EXPECT_FALSE(pending.id());

    EXPECT_TRUE(pending.pick(page.microphone(), QStringLiteral("mic-b")));
    EXPECT_EQ(pending.id(), std::optional<QString>(QStringLiteral("mic-b")));
    page.switching = true;
    EXPECT_EQ(pending.markFor(page.microphone(), QStringLiteral("mic-b")), DeviceMark::spinner);
    EXPECT_EQ(pending.markFor(page.microphone(), QStringLiteral("mic-a")), DeviceMark::check);

    // A failed switch: the page stops switching and keeps its device.
    page.switching = false;
    EXPECT_EQ(pending.markFor(page.microphone(), QStringLiteral("mic-b")), DeviceMark::none);
    EXPECT_EQ(pending.markFor(page.microphone(), QStringLiteral("mic-a")), DeviceMark::check);

    // A switch that landed moves the check.
    page.selected = QStringLiteral("mic-b");
    EXPECT_EQ(pending.markFor(page.microphone(), QStringLiteral("mic-b")), DeviceMark::check);
    EXPECT_EQ(pending.markFor(page.microphone(), QStringLiteral("mic-a")), DeviceMark::none);
}

TEST(DevicePickerModel, TheDockOffersACameraPickerForTwoCamerasOrTheBlurSwitch)
{
    DevicePickerModel camera;
    camera.options = {option("cam-a", "Webcam")};
    EXPECT_FALSE(offersCameraPicker(camera));
    camera.switches = {DeviceMenuSwitch{QStringLiteral("Blur background"), false, {}}};
    EXPECT_TRUE(offersCameraPicker(camera));
    camera.switches.clear();
    camera.options.append(option("cam-b", "Desk Camera"));
    EXPECT_TRUE(offersCameraPicker(camera));
}

} // namespace
} // namespace tolvik

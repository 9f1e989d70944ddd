#include "core/calls/call_dock_rules.h"

#include <gtest/gtest.h>

namespace tolvik {
namespace {

using Id = DockControlId;

// Camera, speaker and microphone with pickers, share, people, chat, transcript, minimise and end.
CallDockInputs fullDockInputs()
{
    CallDockInputs inputs;
    DockDeviceToggle withPicker;
    withPicker.picker = DevicePickerModel{};
    inputs.camera = withPicker;
    inputs.speaker = withPicker;
    inputs.mic = withPicker;
    inputs.screenShare = DockToggle{};
    inputs.people = DockToggle{};
    inputs.chat = DockToggle{};
    inputs.transcript = DockToggle{};
    inputs.onMinimize = [] {};
    inputs.onEnd = [] {};
    return inputs;
}

QList<DockControl> without(QList<DockControl> controls, std::initializer_list<Id> ids)
{
    controls.removeIf([&](const DockControl& c) { return std::find(ids.begin(), ids.end(), c.id) != ids.end(); });
    return controls;
}

TEST(DockControls, ListInTheDocksOrderWithPickersAndLeaveAbsentOnesOut)
{
    CallDockInputs inputs = fullDockInputs();
    inputs.views = {DockView{}, DockView{}};
    inputs.onSwap = [] {};
    inputs.camera->picker.reset();
    const QList<DockControl> expected{{Id::view, false},       {Id::view, false},   {Id::camera, false},
                                      {Id::screenShare, false}, {Id::people, false}, {Id::chat, false},
                                      {Id::transcript, false},  {Id::speaker, true}, {Id::mic, true},
                                      {Id::swap, false},        {Id::minimize, false}};
    EXPECT_EQ(dockControls(inputs), expected);
    EXPECT_TRUE(dockControls(CallDockInputs{}).isEmpty());
}

TEST(DockMinimumWidth, CountsEachStepOfTheFullDockAsItLosesControls)
{
    const QList<DockControl> full = dockControls(fullDockInputs());
    struct Case
    {
        const char* name;
        bool compact;
        std::initializer_list<Id> hidden;
        bool withMore;
        int width;
    };
    const Case cases[] = {
        {"compact, all", true, {}, false, 585},
        {"compact, minimise", true, {Id::minimize}, true, 585},
        {"compact, transcript", true, {Id::minimize, Id::transcript}, true, 537},
        {"compact, chat", true, {Id::minimize, Id::transcript, Id::chat}, true, 489},
        {"compact, people", true, {Id::minimize, Id::transcript, Id::chat, Id::people}, true, 441},
        {"compact, share", true, {Id::minimize, Id::transcript, Id::chat, Id::people, Id::screenShare}, true, 393},
        {"wide, all", false, {}, false, 553},
        {"wide, minimise", false, {Id::minimize}, true, 553},
        {"wide, transcript", false, {Id::minimize, Id::transcript}, true, 501},
        {"wide, chat", false, {Id::minimize, Id::transcript, Id::chat}, true, 449},
        {"wide, people", false, {Id::minimize, Id::transcript, Id::chat, Id::people}, true, 397},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dockMinimumWidth(without(full, c.hidden), c.compact, c.withMore), c.width) << c.name;
}

TEST(DockOverflow, MovesTheCandidatesInTurnAndListsThemInTheDocksOrder)
{
    const QList<DockControl> full = dockControls(fullDockInputs());
    QList<DockControl> withSwap = full;
    withSwap.insert(withSwap.size() - 1, {Id::swap, false});
    struct Case
    {
        const char* name;
        QList<DockControl> controls;
        bool compact;
        double width;
        QList<Id> moved;
    };
    const Case cases[] = {
        {"compact 400: the camera stays",
         full,
         true,
         400,
         {Id::screenShare, Id::people, Id::chat, Id::transcript, Id::minimize}},
        {"wide 400", full, false, 400, {Id::people, Id::chat, Id::transcript, Id::minimize}},
        {"width 0", full, true, 0, {}},
        {"negative width", full, false, -10, {}},
        {"all fits compact", full, true, 585, {}},
        {"all fits wide", full, false, 1200, {}},
        // The More button takes the room minimise gave up, so one point short moves two.
        {"one short of fitting", full, true, 584, {Id::transcript, Id::minimize}},
        {"wide, never enough: swap and camera stay",
         withSwap,
         false,
         100,
         {Id::screenShare, Id::people, Id::chat, Id::transcript, Id::minimize}},
        {"compact, never enough: every candidate",
         withSwap,
         true,
         100,
         {Id::camera, Id::screenShare, Id::people, Id::chat, Id::transcript, Id::swap, Id::minimize}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dockOverflow(c.controls, c.compact, c.width), c.moved) << c.name;
}

TEST(DockSizes, ButtonsAndTheEndButtonGrowWithTheWidthWithinTheirBounds)
{
    const QList<DockControl> full = dockControls(fullDockInputs());
    const QList<DockControl> compactShown = without(full, {Id::screenShare, Id::people, Id::chat, Id::transcript,
                                                          Id::minimize});
    struct Case
    {
        const char* name;
        QList<DockControl> visible;
        bool overflow;
        bool compact;
        bool dense;
        double width;
        DockSizes sizes;
    };
    const Case cases[] = {
        // 1200 - 18 - 9 x 8 - 3 - 72 = 1035: (1035 - 76) / 9 clamps to 48, 1035 - 432 to 76.
        {"wide, all fits: the end grows to 76", full, false, false, false, 1200, {48, 76}},
        // 400 - 10 - 4 x 4 - 3 = 371: (371 - 76) / 7 = 42 -> 44; 371 - 7 x 44 = 63.
        {"compact 400 with More", compactShown, true, true, false, 400, {44, 63}},
        {"narrow: the end keeps 56", compactShown, true, true, false, 300, {44, 56}},
        {"dense", full, false, false, true, 1200, {32, 48}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dockSizes(c.visible, c.overflow, c.compact, c.dense, c.width), c.sizes) << c.name;
}

} // namespace
} // namespace tolvik

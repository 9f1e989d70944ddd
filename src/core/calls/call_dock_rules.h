#pragma once

#include "core/calls/call_device_picker.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

// A dock toggle with a device menu beside it: with a picker the control is split, its main half
// toggles and a caret opens the devices.
struct DockDeviceToggle : DockToggle
{
    std::optional<DevicePickerModel> picker;
};

// One of the leading view buttons (the live meeting frame's Chat, Notepad, Transcript).
struct DockView
{
    char32_t icon = 0;
    QString label;
    bool selected = false;
    int badgeCount = 0;
    std::function<void()> onPressed;
};

enum class DockControlId { view, camera, screenShare, people, chat, transcript, speaker, mic, swap, minimize };

// One entry of what the dock would show, as the overflow rule weighs it.
struct DockControl
{
    DockControlId id = DockControlId::view;
    bool hasPicker = false;

    bool operator==(const DockControl&) const = default;
};

// Every control the dock may show, each optional: an absent control is not drawn. Note the senses:
// the microphone's `active` means muted, the speaker's means sound on.
struct CallDockInputs
{
    std::optional<DockDeviceToggle> camera;
    std::optional<DockToggle> screenShare;
    std::optional<DockToggle> people;
    std::optional<DockToggle> chat;
    std::optional<DockToggle> transcript;
    QList<DockView> views;
    std::optional<DockDeviceToggle> speaker;
    std::optional<DockDeviceToggle> mic;
    std::function<void()> onSwap;
    std::function<void()> onMinimize;
    std::function<void()> onEnd;
    char32_t endIcon = 0;
    QString endLabel;
    // The end action runs: the end button spins and takes no press.
    bool ending = false;
    // 32-point buttons, a 48-point end button and 16-point icons.
    bool dense = false;
};

// The dock's measures: compact is the layout of a viewport narrower than 768 points.
struct DockMetrics
{
    static constexpr int kPlainWidth = 44;
    static constexpr int kCompactPickerWidth = 89; // 44 + 1 + 44
    static constexpr int kWidePickerWidth = 65;    // 44 + 1 + 20
    static constexpr int kEndMinWidth = 56;
    static constexpr int kEndMaxWidth = 76;
    static constexpr int kMoreWidth = 44;
    static constexpr int kMinButton = 44;
    static constexpr int kMaxButton = 48;
    static constexpr int kDenseButton = 32;
    static constexpr int kDenseEnd = 48;
    static constexpr int kIcon = 20;
    static constexpr int kDenseIcon = 16;
    static constexpr int kMenuWidth = 224;

    static constexpr int gap(bool compact) { return compact ? 4 : 8; }
    static constexpr int sideAllowance(bool compact) { return compact ? 10 : 18; }
    static constexpr int controlWidth(const DockControl& control, bool compact)
    {
        if (!control.hasPicker)
            return kPlainWidth;
        return compact ? kCompactPickerWidth : kWidePickerWidth;
    }
};

// What the dock lists, in its order: the views, camera, share, people, chat, transcript, speaker,
// microphone, swap, minimise; absent controls are left out.
QList<DockControl> dockControls(const CallDockInputs& inputs);

// The smallest width at which `controls` fit, with the end button and, when counted, More.
int dockMinimumWidth(const QList<DockControl>& controls, bool compact, bool withMore);

// The controls moved into the More menu at `maxWidth`, in the dock's order; empty when all fit
// or the width is not above 0. Views, speaker and microphone never move, nor swap and camera in
// the wide layout.
QList<DockControlId> dockOverflow(const QList<DockControl>& controls, bool compact, double maxWidth);

struct DockSizes
{
    int button = DockMetrics::kMaxButton;
    int endWidth = DockMetrics::kEndMinWidth;

    bool operator==(const DockSizes&) const = default;
};

// The button edge and end button width for the controls still shown at `maxWidth`.
// `thinBorder` is the divider's width, counted when there are views.
DockSizes dockSizes(const QList<DockControl>& visible, bool anyOverflow, bool compact, bool dense, double maxWidth,
                    double thinBorder = 1);

} // namespace tolvik

#pragma once

#include "models/time_tracking/tracker_blocks.h"

#include <QString>

#include <optional>
#include <vector>

namespace tolvik {

// One state of a window (a document, a tab) and the spans it was in front.
struct TrackerWindowState
{
    QString state;
    std::vector<TrackerSpan> spans;
    bool operator==(const TrackerWindowState&) const = default;
};

// A window recorded on this computer inside a block.
struct TrackerWindow
{
    QString appId;
    QString appName;
    QString key;
    std::optional<QString> label;
    std::vector<TrackerWindowState> states; // in order of first sight
    bool operator==(const TrackerWindow&) const = default;
};

} // namespace tolvik

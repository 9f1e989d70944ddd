#pragma once

#include <optional>

namespace tolvik {

// Who hears what a part tells of itself: the row or the widget that shows it.
class MessageContentHost
{
public:
    // The part's size changed on its own (expanded, a lock arrived): the host
    // lays it out again and reports its new height.
    virtual void contentSizeChanged() = 0;
    // The part wants to be painted again at the same size (hover, press).
    virtual void contentNeedsPaint() = 0;
    // The failed-send mark of the row's time was tapped.
    virtual void failedMarkTapped() {}
    // What the row keeps across rebuilds of its content: the shared expanded flag of long
    // texts, the checklist's open choice (none: it follows the reply again) and whether the
    // reply was live then, and a video's width over height.
    virtual void contentExpandedChanged(bool) {}
    virtual void checklistOpenChanged(std::optional<bool>, bool) {}
    virtual void videoAspectRatioKnown(double) {}

protected:
    ~MessageContentHost() = default;
};

} // namespace tolvik

#pragma once

#include "widgets/chat/transcript/message_content_host.h"

#include <optional>
#include <utility>

namespace tolvik::test {

// A host that counts what a content part tells it.
struct RecordingContentHost final : MessageContentHost
{
    int resized = 0;
    int paints = 0;
    int failedTaps = 0;
    std::optional<bool> expanded;
    // The checklist's last open choice and whether the reply was live then.
    std::optional<std::pair<std::optional<bool>, bool>> checklist;
    std::optional<double> aspectRatio;

    void contentSizeChanged() override { ++resized; }
    void contentNeedsPaint() override { ++paints; }
    void failedMarkTapped() override { ++failedTaps; }
    void contentExpandedChanged(bool value) override { expanded = value; }
    void checklistOpenChanged(std::optional<bool> open, bool live) override { checklist = std::pair(open, live); }
    void videoAspectRatioKnown(double ratio) override { aspectRatio = ratio; }
};

} // namespace tolvik::test

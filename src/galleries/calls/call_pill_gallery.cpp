#include "galleries/calls/call_pill_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "widgets/calls/call_controls.h"
#include "widgets/calls/pill/call_pill_bar.h"
#include "widgets/calls/pill/minimized_call_bubble.h"
#include "widgets/calls/pill/movable_call_pill.h"
#include "widgets/ui/motion/motion_mark.h"

#include <QPainter>

namespace tolvik {
namespace {

class CallPillGallery final : public QWidget
{
public:
    CallPillGallery()
    {
        setObjectName(QStringLiteral("callPillGallery"));
        resize(1000, 600);
        const AppTokens& tokens = currentTokens();
        auto* expand = new CallControlButton(0xE113, CallControlTone::off, QStringLiteral("Expand call"), 40, 18);
        auto* end = new CallControlButton(0xE138, CallControlTone::end, QStringLiteral("End call"), 40, 18);
        auto* bar = new CallPillBar(new PulseDot(tokens.colors.success, true), QStringLiteral("Design review"),
                                    {QStringLiteral("12:34"), QStringLiteral("3 participants")}, {expand, end});
        auto* pill = new MovableCallPill(bar, this);
        pill->setSafeArea(QMargins(16, 16, 16, 16));
        pill->setAnchor(PillAnchor::bottomRight);

        // The minimised call as the overlay draws it, resting where it was last dropped.
        MinimizedCallBubbleInputs call;
        call.chatName = QStringLiteral("Weekly sync");
        call.callType = CallType::video;
        call.muted = true;
        call.callDuration = QStringLiteral("03:12");
        call.participantCount = 4;
        auto* bubble = new MinimizedCallBubble(call);
        bubble->finishAppearing();
        auto* minimized = new MovableCallPill(bubble, this);
        minimized->setSafeArea(QMargins(16, 16, 16, 16));
        minimized->setAnchor(PillAnchor::topLeft);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), currentTokens().colors.systemBackground);
    }
};

} // namespace

std::unique_ptr<QWidget> createCallPillGallery()
{
    return std::make_unique<CallPillGallery>();
}

} // namespace tolvik

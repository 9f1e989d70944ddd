#include "galleries/calls/call_dock_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "galleries/kit/gallery_captions.h"
#include "widgets/calls/dock/call_dock.h"
#include "widgets/common/overlay_host.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

DockDeviceToggle callDockGalleryDevice(const char* title, bool active)
{
    DockDeviceToggle toggle;
    toggle.active = active;
    toggle.onPressed = [] {};
    DevicePickerModel picker;
    picker.title = QString::fromLatin1(title);
    toggle.picker = picker;
    return toggle;
}

DockToggle callDockGalleryToggle(bool active, int badge = 0)
{
    DockToggle toggle;
    toggle.active = active;
    toggle.onPressed = [] {};
    toggle.badgeCount = badge;
    return toggle;
}

CallDockInputs callDockGalleryCall()
{
    CallDockInputs inputs;
    inputs.camera = callDockGalleryDevice("Camera", true);
    inputs.screenShare = callDockGalleryToggle(false);
    inputs.people = callDockGalleryToggle(true);
    inputs.chat = callDockGalleryToggle(false, 3);
    inputs.transcript = callDockGalleryToggle(false);
    inputs.speaker = callDockGalleryDevice("Speaker", true);
    inputs.mic = callDockGalleryDevice("Microphone", true);
    inputs.onMinimize = [] {};
    inputs.onEnd = [] {};
    inputs.endIcon = 0xE138; // phone-off
    inputs.endLabel = QStringLiteral("Leave call");
    return inputs;
}

class CallDockGallery final : public QWidget
{
public:
    CallDockGallery()
    {
        setObjectName(QStringLiteral("callDockGallery"));
        resize(1240, 640);
        auto* page = new QVBoxLayout(this);
        page->setContentsMargins(20, 20, 20, 20);
        page->setSpacing(8);
        const auto add = [page](const QString& caption, CallDockInputs inputs, int width, bool compact) {
            page->addWidget(galleryCaption(caption));
            auto* dock = new CallDock();
            dock->setCompact(compact);
            dock->setInputs(std::move(inputs));
            dock->setFixedSize(width, 100);
            page->addWidget(dock, 0, Qt::AlignHCenter);
        };
        add(QStringLiteral("400 points, compact: More holds share, people, chat, transcript, minimise"),
            callDockGalleryCall(), 400, true);
        add(QStringLiteral("800 points"), callDockGalleryCall(), 800, false);
        add(QStringLiteral("1200 points: everything fits, the end button grows"), callDockGalleryCall(), 1200, false);

        CallDockInputs meeting;
        meeting.views = {DockView{0xE116, QStringLiteral("Chat"), false, 2, [] {}},
                         DockView{0xE0CC, QStringLiteral("Notepad"), true, 0, [] {}},
                         DockView{0xE0CC, QStringLiteral("Transcript"), false, 0, [] {}}};
        meeting.onEnd = [] {};
        meeting.endIcon = 0xE167; // square
        meeting.endLabel = QStringLiteral("Stop recording");
        meeting.dense = true;
        meeting.ending = true;
        add(QStringLiteral("Dense meeting dock: views, divider, ending"), meeting, 600, false);
        page->addStretch();
        // Last, so it stacks above the content.
        new OverlayHost(this);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), currentTokens().colors.systemBackground);
    }
};

} // namespace

std::unique_ptr<QWidget> createCallDockGallery()
{
    return std::make_unique<CallDockGallery>();
}

} // namespace tolvik

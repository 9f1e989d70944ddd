#include "galleries/calls/meeting_capture_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/library/library_nodes.h"
#include "screens/meetings/meeting_capture_picker.h"
#include "widgets/call_log/call_list_row.h"
#include "widgets/meeting_capture/meeting_app_tile.h"
#include "widgets/meeting_capture/meeting_rows.h"
#include "widgets/panels/adaptive_panel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {
namespace {

QList<CaptureTeamChoice> captureGalleryTeams()
{
    return {{QStringLiteral("home"), QStringLiteral("Personal"), true},
            {QStringLiteral("acme"), QStringLiteral("Acme Design"), false},
            {QStringLiteral("ops"), QStringLiteral("Operations"), false}};
}

PendingCapture captureGalleryRecording(const char* id, const char* app, const char* kind, CaptureStage stage)
{
    PendingCapture capture;
    capture.recordingId = QString::fromLatin1(id);
    capture.appName = QString::fromLatin1(app);
    capture.kind = QString::fromLatin1(kind);
    capture.stage = stage;
    capture.connectedAt = Instant::fromSeconds(1'800'000'000);
    capture.endedAt = capture.connectedAt.plusMillis(32 * 60'000);
    capture.guess = QStringLiteral("acme");
    return capture;
}

QWidget* captureGalleryPanel(const QString& title, QWidget* body)
{
    auto* panel = new AdaptivePanel(AdaptivePanel::titleText(title), body, {}, 380, 0, false, false);
    panel->setFixedWidth(380);
    return panel;
}

} // namespace

std::unique_ptr<QWidget> createMeetingCapturePickerGallery()
{
    auto root = std::make_unique<QWidget>();
    root->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(root.get());
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(24);
    const MeetingCapturePicker held = MeetingCapturePicker::held(
        captureGalleryRecording("r1", "Zoom", "call", CaptureStage::held), captureGalleryTeams(), false);
    row->addWidget(captureGalleryPanel(held.title, new MeetingCapturePickerPanel(held)), 0, Qt::AlignTop);
    const MeetingCapturePicker live = MeetingCapturePicker::held(
        captureGalleryRecording("r2", "Google Meet", "call", CaptureStage::recording), captureGalleryTeams(), true);
    row->addWidget(captureGalleryPanel(live.title, new MeetingCapturePickerPanel(live)), 0, Qt::AlignTop);

    auto* controls = new QWidget;
    auto* column = new QVBoxLayout(controls);
    column->setSpacing(12);
    for (MeetingAppTileSize size : {MeetingAppTileSize::inline_, MeetingAppTileSize::heading}) {
        auto* tiles = new QHBoxLayout;
        tiles->setSpacing(8);
        for (const char* app : {"Tolvik", "Zoom", "Google Meet", "Microsoft Teams", "WhatsApp", "Outlook", "Slack", ""})
            tiles->addWidget(new MeetingAppTile(QString::fromUtf8(app), size));
        tiles->addStretch(1);
        column->addLayout(tiles);
    }
    auto* pills = new QHBoxLayout;
    pills->addWidget(new RecordPill);
    auto* recording = new RecordPill;
    recording->setRecordable(false);
    pills->addWidget(recording);
    pills->addStretch(1);
    column->addLayout(pills);
    column->addStretch(1);
    row->addWidget(controls, 1);
    root->resize(1160, 460);
    return root;
}

std::unique_ptr<QWidget> createRecordingChoiceGallery()
{
    auto root = std::make_unique<QWidget>();
    root->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(root.get());
    row->setContentsMargins(24, 24, 24, 24);
    const RoomDisplayName name = [](const ChatRoom& room) { return room.name ? *room.name : room.id; };
    auto* choice = new RecordingChoicePanel(nullptr, captureGalleryTeams(), {}, name, QStringLiteral("acme"), std::nullopt);
    row->addWidget(captureGalleryPanel(QStringLiteral("Record a meeting"), choice), 0, Qt::AlignTop);
    row->addStretch(1);
    root->resize(460, 360);
    return root;
}

std::unique_ptr<QWidget> createLibraryMeetingRowsGallery()
{
    auto root = std::make_unique<QWidget>();
    root->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(root.get());
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(0);
    PendingCapture held = captureGalleryRecording("r1", "Zoom", "call", CaptureStage::held);
    PendingCapture sending = captureGalleryRecording("r2", "Desk chat", "in_person", CaptureStage::uploading);
    sending.attempts = 1;
    PendingCapture upload = captureGalleryRecording("r3", "Interview", "upload", CaptureStage::pending);
    upload.title = QStringLiteral("Interview with Sam");
    PendingCapture live = captureGalleryRecording("r4", "Google Meet", "call", CaptureStage::recording);
    for (const PendingCapture& capture : {held, sending, upload, live}) {
        auto* device = new OnDeviceRowView;
        device->bind(capture);
        column->addWidget(device);
    }
    struct Meeting
    {
        const char* title;
        const char* source;
        const char* app;
        const char* workspace;
        qint64 seconds;
        const char* status;
        const char* time;
    };
    const Meeting meetings[] = {
        {"Weekly design review", "tolvik", "", "Acme Design", 2710, "", "14:05"},
        {"Customer call", "zoom", "Zoom", "Acme Design", 1800, "", "Tue"},
        {"Hallway sync", "in_person", "", "", 20, "no_speech", "Mar 7"},
        {"Board recording", "upload", "", "Operations", 5400, "dead", "Mar 2"},
        {"Vendor check-in", "teams", "", "", 90, "", "Feb 27"},
    };
    for (const Meeting& item : meetings) {
        LibraryMeetingNode node;
        node.title = QString::fromUtf8(item.title);
        node.source = QString::fromUtf8(item.source);
        if (*item.app)
            node.captureApp = QString::fromUtf8(item.app);
        if (*item.workspace)
            node.workspaceName = QString::fromUtf8(item.workspace);
        node.durationSeconds = item.seconds;
        if (*item.status)
            node.analysisStatus = QString::fromUtf8(item.status);
        auto* row = new LibraryMeetingRowView;
        row->bind(node.title, meetingRowSubtitle(node), node.source, node.captureApp.value_or(QString()),
                  QString::fromUtf8(item.time), true);
        // The call history's menu, and on the customer call the error of a removal that failed.
        const bool failed = node.source == u"zoom";
        row->setMenu(meetingRowMenuItems(true, true, node.source == u"tolvik"),
                     failed ? QStringLiteral("Couldn't remove it: The server could not be reached") : QString());
        column->addWidget(row);
    }
    column->addStretch(1);
    root->resize(640, 520);
    return root;
}

} // namespace tolvik

#include "screens/meetings/meeting_capture_picker.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/meetings/meeting_capture_screen_port.h"
#include "screens/meetings/meeting_room_picker.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/controls/app_button.h"

#include <QLabel>
#include <QVBoxLayout>

#include <any>
#include <cmath>

namespace tolvik {
namespace {

constexpr char32_t kCapturePersonalGlyph = 0xE19F;  // user
constexpr char32_t kCaptureWorkspaceGlyph = 0xE290; // building-2
constexpr char32_t kCaptureNeverGlyph = 0xE119;     // mic-off
constexpr char32_t kCaptureChosenGlyph = 0xE06C;    // check

AppButton* captureRowButton(const QString& label, char32_t glyph)
{
    auto* row = new AppButton(label);
    row->setVariant(AppButtonVariant::ghost);
    row->setIcon(glyph);
    row->setFillWidth(true);
    return row;
}

QLabel* captureSubtitle(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(AppleTypography::captionStyle().toFont());
    QPalette muted = label->palette();
    muted.setColor(QPalette::WindowText, currentTokens().ink(60));
    label->setPalette(muted);
    return label;
}

void showCaptureSnack(QWidget* context, const QString& text, qint64 durationMs = 4000)
{
    if (!context)
        return;
    if (SnackBarHost* host = SnackBarHost::forWidget(context))
        host->show({.text = text, .durationMs = durationMs});
}

} // namespace

MeetingCapturePicker MeetingCapturePicker::held(const PendingCapture& capture, const QList<CaptureTeamChoice>& teams,
                                                bool neverRecordKnown)
{
    MeetingCapturePicker picker;
    picker.title = MeetingCaptureScreenPort::pickTitle(capture);
    const bool recording = capture.stage == CaptureStage::recording;
    if (recording)
        picker.subtitle = capture.appName + QStringLiteral(" · being recorded");
    else {
        const qint64 ms = std::max<qint64>(0, capture.endedAt.millisSince(capture.connectedAt));
        const qint64 minutes = std::max<qint64>(1, ms / 60000);
        picker.subtitle = capture.appName + QStringLiteral(" · ") + QString::number(minutes)
                          + QStringLiteral(" min. The recording stays on this computer until you pick; nothing is sent before.");
    }
    QStringList ids = capture.options;
    if (ids.isEmpty())
        for (const CaptureTeamChoice& team : teams)
            ids << team.id;
    for (const QString& id : ids) {
        MeetingCapturePickerRow row;
        row.workspaceId = id;
        row.label = QStringLiteral("Workspace");
        for (const CaptureTeamChoice& team : teams)
            if (team.id == id) {
                row.label = team.name;
                row.personal = team.personal;
            }
        if (capture.guess && *capture.guess == id)
            row.label += QStringLiteral(" (best guess)");
        picker.rows << row;
    }
    if (recording && neverRecordKnown)
        picker.neverRecordApp = capture.appName;
    return picker;
}

RecordingQuestions recordingQuestions(const QList<ChatRoom>& rooms, const std::optional<QString>& workspaceId,
                                      int teamCount, const RoomDisplayName& displayName)
{
    RecordingQuestions questions;
    questions.room = workspaceId && !recordableRooms(rooms, QString(), displayName, *workspaceId).isEmpty();
    questions.workspace = teamCount > 1;
    return questions;
}

void RecordingChoiceState::chooseWorkspace(const QString& workspaceId)
{
    if (_choice.workspaceId != workspaceId)
        _choice.roomId.reset();
    _choice.workspaceId = workspaceId;
}

MeetingCapturePickerPanel::MeetingCapturePickerPanel(MeetingCapturePicker picker, QWidget* parent)
    : QWidget(parent), _picker(std::move(picker))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(captureSubtitle(_picker.subtitle));
    for (const MeetingCapturePickerRow& row : _picker.rows) {
        AppButton* button = captureRowButton(row.label, row.personal ? kCapturePersonalGlyph : kCaptureWorkspaceGlyph);
        button->setObjectName(QStringLiteral("capture-pick-") + row.workspaceId);
        const QString id = row.workspaceId;
        connect(button, &AppInteraction::tapped, this, [this, id] { Q_EMIT picked(id); });
        column->addWidget(button);
    }
    if (_picker.neverRecordApp) {
        AppButton* never = captureRowButton(QStringLiteral("Never record ") + *_picker.neverRecordApp, kCaptureNeverGlyph);
        never->setObjectName(QStringLiteral("capture-never-record"));
        connect(never, &AppInteraction::tapped, this, &MeetingCapturePickerPanel::neverRecordRequested);
        column->addWidget(never);
    }
    auto* later = new AppButton(_picker.skipLabel);
    later->setObjectName(QStringLiteral("capture-later"));
    later->setVariant(AppButtonVariant::ghost);
    connect(later, &AppInteraction::tapped, this, &MeetingCapturePickerPanel::skipped);
    column->addWidget(later, 0, Qt::AlignRight);
}

RecordingChoicePanel::RecordingChoicePanel(StateContainer* state, QList<CaptureTeamChoice> teams, QList<ChatRoom> rooms,
                                           RoomDisplayName displayName, std::optional<QString> workspaceId,
                                           std::optional<QString> roomId, QWidget* parent)
    : QWidget(parent), _stateContainer(state), _teams(std::move(teams)), _rooms(std::move(rooms)),
      _displayName(std::move(displayName)), _state(std::move(workspaceId), std::move(roomId))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* body = new QWidget;
    _body = new QVBoxLayout(body);
    _body->setContentsMargins(0, 0, 0, 0);
    _body->setSpacing(4);
    column->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new AppButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("record-choice-cancel"));
    cancel->setVariant(AppButtonVariant::ghost);
    connect(cancel, &AppInteraction::tapped, this, &RecordingChoicePanel::cancelled);
    auto* start = new AppButton(QStringLiteral("Start"));
    start->setObjectName(QStringLiteral("record-choice-start"));
    connect(start, &AppInteraction::tapped, this, [this] { Q_EMIT started(_state.choice()); });
    buttons->addWidget(cancel);
    buttons->addWidget(start);
    column->addLayout(buttons);
    rebuild();
}

RecordingQuestions RecordingChoicePanel::questions() const
{
    return recordingQuestions(_rooms, _state.choice().workspaceId, static_cast<int>(_teams.size()), _displayName);
}

void RecordingChoicePanel::chooseWorkspace(const QString& workspaceId)
{
    _state.chooseWorkspace(workspaceId);
    rebuild();
}

void RecordingChoicePanel::chooseRoom(std::optional<QString> roomId)
{
    _state.chooseRoom(std::move(roomId));
    if (_roomPicker)
        _roomPicker->setChosenRoomId(_state.choice().roomId);
}

void RecordingChoicePanel::rebuild()
{
    // Asked again for the chosen workspace each time, so its rooms and the room question follow it.
    while (QLayoutItem* item = _body->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    _roomPicker = nullptr;
    const RecordingQuestions asked = questions();
    if (asked.workspace)
        for (const CaptureTeamChoice& team : _teams) {
            const bool chosen = _state.choice().workspaceId == team.id;
            AppButton* row = captureRowButton(team.name, team.personal ? kCapturePersonalGlyph : kCaptureWorkspaceGlyph);
            row->setObjectName(QStringLiteral("record-team-") + team.id);
            if (chosen)
                row->setAccessibleDescription(QStringLiteral("Chosen"));
            auto* line = new QWidget;
            auto* across = new QHBoxLayout(line);
            across->setContentsMargins(0, 0, 0, 0);
            across->addWidget(row, 1);
            if (chosen) {
                auto* mark = new AppButton;
                mark->setVariant(AppButtonVariant::ghost);
                mark->setSize(AppButtonSize::iconSm);
                mark->setIcon(kCaptureChosenGlyph);
                mark->setInteractionEnabled(false);
                across->addWidget(mark);
            }
            const QString id = team.id;
            connect(row, &AppInteraction::tapped, this, [this, id] { chooseWorkspace(id); });
            _body->addWidget(line);
        }
    if (asked.room && _stateContainer) {
        _roomPicker = new MeetingRoomPicker(*_stateContainer, QStringLiteral("Room"), QStringLiteral("New room"),
                                            _state.choice().workspaceId);
        _roomPicker->setObjectName(QStringLiteral("record-room-") + _state.choice().workspaceId.value_or(QString()));
        _roomPicker->setChosenRoomId(_state.choice().roomId);
        connect(_roomPicker, &MeetingRoomPicker::changed, this,
                [this](const std::optional<QString>& roomId) { _state.chooseRoom(roomId); });
        _body->addWidget(_roomPicker);
    }
}

namespace {

// Opens `content` as an adaptive panel over `context`; its route's value is the result.
PanelRoute* openCapturePanel(QWidget* context, const QString& title, QWidget* content)
{
    auto* panel = new AdaptivePanel(AdaptivePanel::titleText(title), content, {}, 420, 0, false, true);
    PanelRouteOptions options;
    options.title = title;
    return PanelRoute::open(context, panel, options);
}

} // namespace

QCoro::Task<void> showMeetingCapturePicker(MeetingCaptureContext window, MeetingCaptureScreenPort& service,
                                           PendingCapture capture)
{
    if (!window.context)
        co_return;
    QPointer<MeetingCaptureScreenPort> held(&service);
    MeetingCapturePicker picker = MeetingCapturePicker::held(capture, window.teams, service.knowsNeverRecordKey());
    const QString title = picker.title;
    auto* content = new MeetingCapturePickerPanel(std::move(picker));
    PanelRoute* route = openCapturePanel(window.context, title, content);
    QPointer<PanelRoute> guard(route);
    QObject::connect(content, &MeetingCapturePickerPanel::picked, route,
                     [guard](const QString& id) { if (guard) guard->close(std::any(id)); });
    QObject::connect(content, &MeetingCapturePickerPanel::neverRecordRequested, route, [guard, held] {
        if (guard)
            guard->dismiss();
        if (held)
            held->neverRecordCurrent();
    });
    QObject::connect(content, &MeetingCapturePickerPanel::skipped, route, [guard] { if (guard) guard->dismiss(); });
    const std::optional<std::any> value = co_await route->result();
    if (!value || !held)
        co_return;
    const QString* workspaceId = std::any_cast<QString>(&*value);
    if (!workspaceId)
        co_return;
    const std::optional<QString> refused = co_await held->pick(capture.recordingId, *workspaceId);
    if (refused)
        showCaptureSnack(window.context, *refused);
}

namespace {

QCoro::Task<std::optional<RecordingChoice>> showRecordingChoice(MeetingCaptureContext window,
                                                                 std::optional<QString> workspaceId,
                                                                 std::optional<QString> roomId)
{
    if (!window.context)
        co_return std::nullopt;
    auto* content = new RecordingChoicePanel(window.state, window.teams, window.rooms, window.displayName,
                                             std::move(workspaceId), std::move(roomId));
    PanelRoute* route = openCapturePanel(window.context, QStringLiteral("Record a meeting"), content);
    QPointer<PanelRoute> guard(route);
    QObject::connect(content, &RecordingChoicePanel::started, route,
                     [guard](const RecordingChoice& choice) { if (guard) guard->close(std::any(choice)); });
    QObject::connect(content, &RecordingChoicePanel::cancelled, route, [guard] { if (guard) guard->dismiss(); });
    const std::optional<std::any> value = co_await route->result();
    if (!value)
        co_return std::nullopt;
    if (const RecordingChoice* choice = std::any_cast<RecordingChoice>(&*value))
        co_return *choice;
    co_return std::nullopt;
}

} // namespace

QCoro::Task<void> pickOfferRoom(MeetingCaptureContext window, MeetingCaptureScreenPort& service)
{
    if (!service.offer())
        co_return;
    QPointer<MeetingCaptureScreenPort> held(&service);
    const CaptureOffer offer = *service.offer();
    const std::optional<RecordingChoice> choice = co_await showRecordingChoice(window, offer.workspaceId, offer.roomId);
    if (!choice || !held || !held->chooseForOffer(offer.offerId, choice->workspaceId, choice->roomId))
        co_return;
    co_await held->startOffer();
}

QCoro::Task<std::optional<RecordingChoice>> pickRecordingChoice(MeetingCaptureContext window,
                                                                std::optional<QString> workspaceId)
{
    if (!workspaceId && !window.teams.isEmpty())
        workspaceId = window.teams.first().id;
    const RecordingQuestions asked =
        recordingQuestions(window.rooms, workspaceId, static_cast<int>(window.teams.size()), window.displayName);
    if (!asked.room && !asked.workspace)
        co_return RecordingChoice{std::nullopt, workspaceId};
    co_return co_await showRecordingChoice(window, std::move(workspaceId), std::nullopt);
}

QCoro::Task<void> recordMeetingInPerson(MeetingCaptureContext window, MeetingCaptureScreenPort& service,
                                        std::optional<QString> meetingId, std::optional<QString> title)
{
    QPointer<MeetingCaptureScreenPort> held(&service);
    RecordingChoice choice;
    if (!meetingId) {
        const std::optional<QString> active = service.activeWorkspaceId();
        const std::optional<RecordingChoice> picked = co_await pickRecordingChoice(window, active);
        if (!picked || !held)
            co_return;
        choice = *picked;
    }
    if (!held)
        co_return;
    const bool started = co_await held->recordInPerson(std::move(meetingId), choice.roomId, std::move(title),
                                                       choice.workspaceId);
    if (!started)
        showCaptureSnack(window.context, kMicrophoneNeededText, 4000);
}

} // namespace tolvik

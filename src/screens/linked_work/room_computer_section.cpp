#include "screens/linked_work/room_computer_section.h"

#include "core/computers/terminal_routes.h"
#include "core/features/app_feature.h"
#include "core/links/desktop_links.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/computers/computers_store.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/features/workspace_source.h"
#include "providers/state/computed.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/computers/computer_setup_checklist.h"
#include "widgets/routing/router_view.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/text/glyph_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kRoomComputerGlyph = 0xE11D; // monitor
const QString kTerminalFailed = QStringLiteral("Couldn't open a terminal.");

std::optional<ChatRoom> heldRoom(const ChatRoomList& rooms, const QString& roomId)
{
    for (const ChatRoom& room : rooms)
        if (room.id == roomId)
            return room;
    return std::nullopt;
}

} // namespace

RoomComputerRow roomComputerRow(const RoomComputerState& state)
{
    RoomComputerRow row;
    const std::optional<CloudComputer>& computer = state.computer;
    const bool ready = computer && computer->isReady();
    if (state.starting || (computer && computer->isSettingUp())) {
        row.shownCase = RoomComputerRow::Case::settingUp;
        row.title = QStringLiteral("Starting…");
        row.checklist = true;
        row.checklistStep = computer && computer->step && !computer->step->isEmpty()
                                ? *computer->step
                                : QStringLiteral("Getting this thread's computer");
        return row;
    }
    if (state.readError && !computer && !state.busy) {
        // Not "sets it up when it first needs it": whether it has one is not known.
        row.shownCase = RoomComputerRow::Case::failed;
        row.title = QStringLiteral("This thread's computer");
        row.subtitle = *state.readError;
        row.controls = {RoomComputerRow::Control::reload, RoomComputerRow::Control::terminal};
        return row;
    }
    if (!state.busy || ready) {
        row.title = QStringLiteral("This thread's computer");
        if (ready) {
            if (!computer->repositories.isEmpty())
                row.subtitle = computer->repositories.join(QStringLiteral(", "));
        } else if (computer && computer->status == QLatin1String("failed") && computer->reason
                   && !computer->reason->isEmpty()) {
            row.subtitle = *computer->reason;
        } else {
            row.subtitle = QStringLiteral("Wendo sets it up when it first needs it");
        }
        row.controls.append(RoomComputerRow::Control::terminal);
        if (ready && computer->previewUrl && !computer->previewUrl->isEmpty())
            row.controls.append(RoomComputerRow::Control::preview);
        return row;
    }
    row.shownCase = RoomComputerRow::Case::busy;
    row.title = QStringLiteral("Every computer is busy");
    row.subtitle = busyRetryText(state.busy->retryAt);
    if (!state.busy->retryAt)
        row.controls.append(RoomComputerRow::Control::retry);
    return row;
}

bool RoomComputerSection::shows(Watch& w, const QString& roomId)
{
    if (!w.watch(signedInUserIdProvider))
        return false;
    const std::optional<ChatRoom> room = heldRoom(w.watch(allRoomsProvider), roomId);
    return room && room->teamId && !room->teamId->isEmpty() && room->type != ChatRoomType::embed;
}

RoomComputerSection::RoomComputerSection(StateContainer& state, QString roomId, RoomComputerSectionHooks hooks,
                                         QWidget* parent)
    : QWidget(parent), _state(&state), _roomId(std::move(roomId)), _hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("room-computer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    const QString id = _roomId;
    _watch = ComputedNotifier<RoomComputerState>::create(state, [id](Watch& w) { return w.watch(roomComputerProvider(id)); });
    _listener = listen(*_watch, this, [this](const RoomComputerState&) { render(); });
    render();
}

RoomComputerSection::RoomComputerSection(StateContainer& state, QString roomId, RoomComputerState shown, QWidget* parent)
    : QWidget(parent), _state(&state), _roomId(std::move(roomId)), _still(std::move(shown))
{
    setObjectName(QStringLiteral("room-computer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    render();
}

RoomComputerSection::~RoomComputerSection()
{
    disconnect(_listener);
    if (_watch)
        _watch->dispose();
}

void RoomComputerSection::render()
{
    const RoomComputerState& state = _still ? *_still : _watch->state();
    _row = roomComputerRow(state);
    if (_content) {
        _content->hide();
        _content->deleteLater();
    }
    const AppTokens tokens = currentTokens();
    _content = new QWidget;
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    auto* icon = new GlyphLabel(kRoomComputerGlyph, 14, [] { return currentTokens().ink(40); });
    icon->setBoxSize(QSize(16, 20));
    top->addWidget(icon, 0, Qt::AlignTop);
    QPalette faint = palette();
    faint.setColor(QPalette::WindowText, tokens.ink(50));
    auto* words = new QVBoxLayout;
    words->setSpacing(0);
    auto* title = new QLabel(_row.title);
    title->setObjectName(QStringLiteral("room-computer-title"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(AppleTypography::bodyStyle().toFont());
    words->addWidget(title);
    if (_row.subtitle) {
        auto* subtitle = new QLabel(*_row.subtitle);
        subtitle->setObjectName(QStringLiteral("room-computer-subtitle"));
        subtitle->setTextFormat(Qt::PlainText);
        subtitle->setFont(AppleTypography::captionStyle().toFont());
        subtitle->setPalette(faint);
        words->addWidget(subtitle);
    }
    top->addLayout(words, 1);
    column->addLayout(top);
    auto* under = new QHBoxLayout;
    under->setContentsMargins(24, 0, 0, 0);
    under->setSpacing(6);
    if (_row.checklist) {
        const std::optional<SetupProgress> progress = state.computer ? state.computer->setup : std::nullopt;
        auto* checklist = new ComputerSetupChecklist(progress, _row.checklistStep);
        checklist->setObjectName(QStringLiteral("room-computer-checklist"));
        under->addWidget(checklist, 1);
    } else {
        QPointer<RoomComputerSection> self(this);
        for (RoomComputerRow::Control control : _row.controls) {
            AppButton* button = nullptr;
            switch (control) {
            case RoomComputerRow::Control::terminal:
                button = new AppButton(QStringLiteral("Open terminal"));
                button->setObjectName(QStringLiteral("room-computer-terminal"));
                break;
            case RoomComputerRow::Control::preview:
                button = new AppButton(QStringLiteral("Open preview"));
                button->setObjectName(QStringLiteral("room-computer-preview"));
                break;
            case RoomComputerRow::Control::retry:
                button = new AppButton(QStringLiteral("Retry"));
                button->setObjectName(QStringLiteral("room-computer-retry"));
                break;
            case RoomComputerRow::Control::reload:
                button = new AppButton(QStringLiteral("Retry"));
                button->setObjectName(QStringLiteral("room-computer-reload"));
                break;
            }
            button->setVariant(AppButtonVariant::outline);
            button->setSize(AppButtonSize::sm);
            connect(button, &AppInteraction::tapped, this, [self, control] {
                if (!self || self->_still)
                    return;
                if (control == RoomComputerRow::Control::preview)
                    self->openPreview();
                else if (control == RoomComputerRow::Control::reload) {
                    if (self->_state)
                        spawn(self->_state->read(roomComputerProvider(self->_roomId)).refreshComputer(),
                              "reading a room's computer again");
                } else
                    self->openTerminal();
            });
            under->addWidget(button);
        }
        under->addStretch(1);
    }
    column->addLayout(under);
    layout()->addWidget(_content);
}

void RoomComputerSection::say(const QString& text, bool connectGitHub)
{
    if (_hooks.say) {
        _hooks.say(text, connectGitHub);
        return;
    }
    if (SnackBarHost* host = SnackBarHost::forWidget(this)) {
        SnackBarRequest request;
        request.text = text;
        host->show(request);
    }
}

void RoomComputerSection::openTerminal()
{
    if (_still)
        return;
    spawn(openTerminalTask(QPointer<RoomComputerSection>(this)), "room computer: open a terminal");
}

QCoro::Task<void> RoomComputerSection::openTerminalTask(QPointer<RoomComputerSection> self)
{
    if (!self || !self->_state)
        co_return;
    QPointer<StateContainer> state = self->_state;
    const QString roomId = self->_roomId;
    const std::optional<ChatRoom> room = heldRoom(state->read(allRoomsProvider).state(), roomId);
    const std::optional<QString> teamId =
        room && room->teamId ? std::optional<QString>(*room->teamId) : std::nullopt;
    const bool chooseRepository =
        state->read(featurePolicyDecisionProvider(AppFeature::terminalWorkspaceRepository)).state().available;
    QCoro::Task<RoomTerminalStart> starting = startRoomTerminal(*state, roomId, teamId, chooseRepository);
    const RoomTerminalStart started = co_await std::move(starting);
    if (!self)
        co_return;
    if (started.failed) {
        self->say(started.refusal.isEmpty() ? kTerminalFailed : started.refusal);
        co_return;
    }
    if (!started.executionId)
        co_return;
    if (started.note && !started.note->isEmpty())
        self->say(*started.note, started.needsGithub);
    const QString location = runTerminalPath(*started.executionId);
    if (self->_hooks.go)
        self->_hooks.go(location);
    else if (RouterView* router = routerViewAbove(self))
        router->go(location);
}

void RoomComputerSection::openPreview()
{
    if (_still)
        return;
    const std::optional<CloudComputer>& computer = _watch->state().computer;
    if (!computer)
        return;
    spawn(openPreviewTask(QPointer<RoomComputerSection>(this), computer->computerId), "room computer: open the preview");
}

QCoro::Task<void> RoomComputerSection::openPreviewTask(QPointer<RoomComputerSection> self, QString computerId)
{
    if (!self || !self->_state)
        co_return;
    QString failure;
    try {
        QCoro::Task<QString> asking = self->_state->read(computersProvider).openPreview(computerId);
        const QString url = co_await std::move(asking);
        if (!self)
            co_return;
        // The backend's address goes to the desktop only as a web address.
        const bool opened = self->_hooks.openWeb ? self->_hooks.openWeb(url) : openWebLink(url);
        if (!opened)
            failure = QStringLiteral("Could not open the preview");
    } catch (const std::exception& error) {
        failure = roomComputerFailureText(error);
    }
    if (failure.startsWith(QLatin1String("Exception: ")))
        failure = failure.mid(11);
    if (self && !failure.isEmpty())
        self->say(failure);
}

} // namespace tolvik

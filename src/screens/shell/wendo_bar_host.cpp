#include "screens/shell/wendo_bar_host.h"

#include "core/chat/composer_routing.h"
#include "providers/assistant/assistant_home_room.h"
#include "providers/auth/auth_notifier.h"
#include "providers/calendar/calendar_providers.h"
#include "providers/chat/composer/composer_state_providers.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/holder/room_opening.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/dashboard/dashboard_bar_aside.h"
#include "providers/documents/open_documents.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/meetings/meeting_capture_live.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/routing/nested_popup_open_notifier.h"
#include "providers/state/state_container.h"
#include "providers/tasks/links/task_assistant_context.h"
#include "providers/teams/workspace_notifier.h"
#include "utils/async/spawn.h"
#include "widgets/wendo_bar/wendo_control_panel.h"
#include "widgets/layout/shell_icon_button.h"
#include "widgets/layout/window_column.h"
#include "screens/shell/assistant_bar_actions.h"
#include "screens/shell/wendo_bar_panel_deps.h"
#include "widgets/shell/four_panel_layout.h"

#include <QUrl>
#include <QUrlQuery>

namespace tolvik {

bool taskTerminalOnScreen(const QString& location)
{
    const QUrl url(location);
    if (!url.path().startsWith(QLatin1String("/tasks/")))
        return false;
    return !QUrlQuery(url).queryItemValue(QStringLiteral("terminal"), QUrl::FullyDecoded).isEmpty();
}

bool wendoBarShown(const WendoBarFacts& facts)
{
    return facts.offered && !facts.phoneForm && facts.activeFeature != QLatin1String("chats")
        && !taskTerminalOnScreen(facts.location) && (facts.contentNarrow || !facts.assistantOnScreen);
}

AssistantButtonAction assistantButtonAction(const WendoBarFacts& facts)
{
    if (facts.contentNarrow)
        return AssistantButtonAction::openAsPage;
    return facts.assistantOnScreen ? AssistantButtonAction::close : AssistantButtonAction::openInRail;
}

FourPanelAssistantBar* WendoBarHost::bind(FourPanelLayout& layout, StateContainer& state)
{
    return new WendoBarHost(layout, state, AssistantBarActions::forWindow(state, &layout));
}

WendoBarHost* WendoBarHost::of(const FourPanelLayout& layout)
{
    return dynamic_cast<WendoBarHost*>(layout.assistantBar());
}

WendoBarHost::WendoBarHost(FourPanelLayout& layout, StateContainer& state, AssistantBarActions* actions)
    : FourPanelAssistantBar(&layout), _layout(layout), _state(state), _actions(actions)
{
    const auto follow = [this](StateNotifierBase& holder) {
        connect(&holder, &StateNotifierBase::changed, this, [this] { refresh(); });
    };
    follow(state.read(navigationProvider));
    follow(state.read(authProvider));
    follow(state.read(activeWorkspaceTeamIdProvider));
    follow(state.read(selectedChatProvider));
    follow(state.read(nestedPopupOpenProvider));
    follow(state.read(smartComposerEnabledProvider));
    follow(state.read(isMeetingCaptureAvailableProvider));
    follow(state.read(activeDocumentProvider));
    follow(state.read(assistantHomeRoomProvider));
    follow(state.read(taskAssistantContextProvider));
    follow(state.read(dashboardBarAsideProvider));
    follow(state.read(calendarDraftProvider));
    // The record button follows the account's capture.
    connect(&state.read(meetingCaptureLiveProvider), &StateNotifierBase::changed, this, [this] {
        if (_bar)
            _bar->setCaptureLive(_state.read(meetingCaptureLiveProvider).state());
    });
    if (_actions)
        _actions->setPendingListener([this] { refresh(); });
}

WendoBarHost::~WendoBarHost()
{
    if (_actions)
        _actions->setPendingListener({});
}

WendoControlPanel* WendoBarHost::bar() const
{
    return _bar.data();
}

void WendoBarHost::setKeySource(std::function<std::optional<WendoBarDraftKey>()> source)
{
    _keySource = std::move(source);
    refresh();
}

std::optional<WendoBarDraftKey> WendoBarHost::draftKey() const
{
    if (_keySource)
        return _keySource();
    const std::optional<QString> team = _state.read(activeWorkspaceTeamIdProvider).state();
    const AppAuthState& auth = _state.read(authProvider).state();
    if (!team || team->isEmpty() || !auth.isAuthenticated || !auth.user || auth.user->id.isEmpty())
        return std::nullopt;
    return WendoBarDraftKey{*team, auth.user->id};
}

WendoBarFacts WendoBarHost::facts() const
{
    WendoBarFacts facts;
    facts.activeFeature = _state.read(navigationProvider).state().activeFeature;
    facts.location = _layout.location();
    // The task workspace asks for no bar while tasks are being selected.
    // Nor the dashboard while a screen of it puts the bar aside (a Needs-you card open, a post in
    // Pulse's reader): the bar would cover their commands.
    facts.offered = _layout.offersAssistantBar()
        && !(facts.activeFeature == QLatin1String("tasks") && _state.read(taskAssistantContextProvider).state().hideBar)
        && !(facts.activeFeature == QLatin1String("dashboard") && _state.read(dashboardBarAsideProvider).state())
        // The calendar's new-entry pane has its own Wendo bar, which sends the draft with it.
        && !(facts.activeFeature == QLatin1String("calendar") && _state.read(calendarDraftProvider).state());
    facts.phoneForm = _layout.isPhoneLayout();
    facts.contentNarrow = _layout.contentNarrow();
    if (_layout.chatRailShown()) {
        const std::optional<ChatRoom> selected = _state.read(selectedChatProvider).state();
        std::optional<QString> assistant;
        if (const std::optional<ChatRoom> home = _state.read(assistantHomeRoomProvider).state())
            assistant = home->id;
        else
            assistant = _state.read(rememberedAssistantHomeIdProvider).state();
        facts.assistantOnScreen = selected && assistant && selected->id == *assistant;
    }
    return facts;
}

std::optional<QString> WendoBarHost::pageMention(bool smart) const
{
    // The open task of the task workspace; the bar offers it only with the smart composer.
    if (_state.read(navigationProvider).state().activeFeature == QLatin1String("tasks"))
        return _state.read(taskAssistantContextProvider).state().pageMention;
    if (!smart || _state.read(navigationProvider).state().activeFeature != QLatin1String("documents"))
        return std::nullopt;
    const std::optional<Document> document = _state.read(activeDocumentProvider).state();
    if (!document)
        return std::nullopt;
    const QString title = document->title.trimmed();
    return pageMentionToken(document->id, false, title.isEmpty() ? QStringLiteral("Untitled") : title);
}

void WendoBarHost::makeBar(const std::optional<WendoBarDraftKey>& key)
{
    delete _bar.data();
    _barKey = key;
    _bar = new WendoControlPanel({}, wendoControlPanelDepsForWindow(_state), &_layout);
    _bar->setCaptureLive(_state.read(meetingCaptureLiveProvider).state());
}

bool WendoBarHost::assistantOnScreen() const
{
    return facts().assistantOnScreen;
}

void WendoBarHost::assistantButtonTapped()
{
    switch (assistantButtonAction(facts())) {
    case AssistantButtonAction::close:
        // Unselecting the room takes the assistant out of the rail.
        ChatNotifier::of(_state).opening().clearSelectedChat();
        return;
    case AssistantButtonAction::openAsPage:
    case AssistantButtonAction::openInRail:
        if (_actions)
            spawn(_actions->openWendoSurface(_layout.contentNarrow()), "open the assistant from the header");
        return;
    }
}

void WendoBarHost::refresh()
{
    // The selected room decides what the header's assistant button does.
    if (ShellIconButton* button = _layout.assistantButton()) {
        const WendoBarFacts now = facts();
        labelAssistantButton(*button, assistantButtonAction(now) == AssistantButtonAction::close);
    }
    // A change the bar makes while it is being fed waits for the next refresh.
    if (_refreshing)
        return;
    _refreshing = true;
    const WendoBarFacts now = facts();
    const bool shown = wendoBarShown(now);
    const std::optional<WendoBarDraftKey> key = draftKey();
    if (!shown && !_bar) {
        _layout.setAssistantBarRest(std::nullopt);
        _refreshing = false;
        return;
    }
    if (!_bar || key != _barKey)
        makeBar(key);

    const bool smart = _state.read(smartComposerEnabledProvider).state();
    WendoControlPanelInputs inputs;
    inputs.draftKey = key;
    inputs.smartComposer = smart;
    inputs.pageMention = pageMention(smart);
    QPointer<AssistantBarActions> actions = _actions;
    FourPanelLayout* layout = &_layout;
    inputs.sending = actions && actions->pendingBarSends() > 0;
    inputs.onOpen = [actions, layout, key] {
        if (!actions)
            return;
        actions->handoffWendoDraft(key);
        spawn(actions->openWendoSurface(layout->contentNarrow()), "open the assistant from the bar");
    };
    inputs.onSubmit = [actions, layout, key, smart](const QString& text) {
        if (!actions)
            return true;
        if (smart)
            spawn(actions->sendRoutedMessage(text, key, layout->chatRailShown(), layout->contentNarrow()),
                  "bar send");
        else
            spawn(actions->sendWendoMessage(text, key, layout->contentNarrow()), "bar send to the assistant");
        return true;
    };
    // Screen recording is not offered on this platform, so no record-screen action.
    if (actions && _state.read(isMeetingCaptureAvailableProvider).state()) {
        inputs.onRecordMeeting = [actions] {
            if (actions)
                actions->handleRecordingButtonPress();
        };
        inputs.onUploadRecording = [actions] {
            if (actions)
                spawn(actions->handleUploadAudioFile(), "upload a recording from the bar");
        };
    }
    _bar->setInputs(std::move(inputs));

    const bool popup = _state.read(nestedPopupOpenProvider).state();
    _bar->setVisible(shown && !popup);
    const int inset = _layout.chatRailShown() && _layout.chatRailColumn() ? _layout.chatRailColumn()->width() : 0;
    const QRect area(0, 0, std::max(0, _layout.width() - inset), _layout.height());
    if (_bar->isVisible())
        _bar->placeIn(area);
    // The band stays while a pop-up hides the bar for a moment, and keeps the collapsed bar's
    // size while the bar is open for typing, so the pages under it do not move.
    if (!shown)
        _rest.reset();
    else if (const std::optional<QRect> rest = wendoBarRestingRect(*_bar, area))
        _rest = rest;
    _layout.setAssistantBarRest(_rest);
    _refreshing = false;
}

} // namespace tolvik

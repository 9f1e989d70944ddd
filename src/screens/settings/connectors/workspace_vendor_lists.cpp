#include "screens/settings/connectors/workspace_vendor_lists.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/composer/conversation_starts.h"
#include "providers/chat/rooms/chat_room_display_name.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/connectors/connectors_notifier.h"
#include "providers/state/failed_read_retry.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "providers/connectivity/connectivity_notifier.h"
#include "providers/teams/workspace_notifier.h"
#include "utils/async/spawn.h"
#include "widgets/chat/actions/chat_room_picker_list.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/menus/app_menu_item.h"
#include "widgets/pickers/option_picker.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/settings/settings_text.h"
#include "widgets/tasks/links/task_link_picker.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/controls/app_separator.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace {

constexpr const char* kVendorListsWorkspaceChoice = "workspace";

QColor vendorListsSecondary(const AppTokens& tokens)
{
    return tokens.ink(50);
}

SettingsText* vendorListsText(const QString& text, SettingsText::Role role, bool secondary, QWidget* parent = nullptr)
{
    auto* label = new SettingsText(text, role, secondary ? SettingsText::ColorFn(vendorListsSecondary) : SettingsText::ColorFn(),
                                   parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// A row disables its control while offline; every list follows the same source.
bool vendorListsOnline(StateContainer& state)
{
    return state.read(isOnlineProvider).state();
}

// A picker is laid out again by each of its setters, which would also drop an
// open menu: it is given its look only when that look changed.
struct VendorListsPickerLook
{
    QList<PickerOption> options;
    QVariant value;
    QString placeholder;
    QString semanticLabel;
    bool readOnly = false;
    bool disabled = false;

    QString signature() const
    {
        QStringList parts;
        for (const PickerOption& option : options)
            parts << option.id.toString() << option.displayName;
        parts << QStringLiteral("|") << value.toString() << placeholder << semanticLabel
              << QString::number(int(readOnly)) << QString::number(int(disabled));
        return parts.join(QChar(0x1F));
    }
};

void vendorListsApplyLook(OptionPicker* picker, const VendorListsPickerLook& look)
{
    const QString signature = look.signature();
    if (picker->property("vendorListsLook").toString() == signature)
        return;
    picker->setProperty("vendorListsLook", signature);
    picker->setOptions(look.options);
    picker->setValue(look.value);
    picker->setPlaceholder(look.placeholder.isEmpty() ? std::nullopt : std::optional<PickerPlaceholder>({look.placeholder, 0}));
    picker->setSemanticLabel(look.semanticLabel);
    picker->setReadOnly(look.readOnly);
    picker->setDisabled(look.disabled);
}

// Only an entry read for the active workspace counts.
template <class Entry, class Item>
std::optional<QList<Item>> vendorListedFor(const QMap<QString, Entry>& held, QList<Item> Entry::*items,
                                           const QString& vendor, const std::optional<QString>& workspaceId)
{
    const auto entry = held.constFind(vendor);
    if (!workspaceId || entry == held.cend() || entry->teamId != *workspaceId)
        return std::nullopt;
    return (*entry).*items;
}

} // namespace

const Computed<SubTeamsState> workspaceListGroupsProvider{
    "workspaceListGroupsProvider", [](Watch& w) { return w.watch(subTeamsProvider); }};

MirrorRoomMaker chatMirrorRoomMaker(StateContainer& state)
{
    QPointer<StateContainer> guarded(&state);
    return [guarded](QString name) -> QCoro::Task<QString> {
        if (!guarded)
            throw std::runtime_error("The window is closed");
        ConversationStarts::CreateRoomOptions options;
        options.name = name;
        const ChatRoom room
            = co_await guarded->read(chatProvider).actions().conversations().createChatRoom({}, ChatRoomType::group, options);
        co_return room.id;
    };
}

std::optional<QList<WorkspaceVendorTeam>> workspaceVendorTeamsFor(const ConnectorsState& state, const QString& vendor,
                                                                  const std::optional<QString>& workspaceId)
{
    return vendorListedFor(state.workspaceTeams, &WorkspaceVendorTeams::teams, vendor, workspaceId);
}

std::optional<QList<WorkspaceVendorChannel>> workspaceVendorChannelsFor(const ConnectorsState& state,
                                                                        const QString& vendor,
                                                                        const std::optional<QString>& workspaceId)
{
    return vendorListedFor(state.workspaceChannels, &WorkspaceVendorChannels::channels, vendor, workspaceId);
}

std::optional<QList<WorkspaceVendorTeam>> watchWorkspaceTeams(StateContainer& state, const QString& vendor)
{
    return workspaceVendorTeamsFor(state.read(connectorsProvider).state(), vendor,
                                   state.read(activeWorkspaceTeamIdProvider).state());
}

QList<OfferedRoom> workspaceRooms(StateContainer& state)
{
    const std::optional<QString> workspaceId = state.read(activeWorkspaceTeamIdProvider).state();
    if (!workspaceId)
        return {};
    const std::optional<QString> viewer = state.read(connectorsUserIdProvider).state();
    QList<OfferedRoom> rooms;
    for (const ChatRoom& room : state.read(allRoomsProvider).state()) {
        if (!ChatRoomExtensions::isWorkspaceRoomOf(room, *workspaceId))
            continue;
        OfferedRoom offered;
        offered.id = room.id;
        offered.name = chatRoomDisplayName(state, room, viewer);
        if (room.mirror)
            offered.mirrorReference = room.mirror->reference;
        rooms.append(std::move(offered));
    }
    std::stable_sort(rooms.begin(), rooms.end(), [](const OfferedRoom& a, const OfferedRoom& b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return rooms;
}

QList<TaskLinkOption> ChannelRoomChoices::forSearch(const WorkspaceVendorChannel& channel,
                                                    const QList<OfferedRoom>& rooms, const QString& search)
{
    const QString wanted = search.trimmed();
    QList<TaskLinkOption> options;
    TaskLinkOption none;
    none.id = QString::fromLatin1(kNone);
    none.title = QStringLiteral("Not mirrored");
    options.append(none);

    const bool mirroredIntoItsName = channel.roomId && std::any_of(rooms.cbegin(), rooms.cend(), [&](const OfferedRoom& room) {
        return room.id == *channel.roomId && room.name == channel.name;
    });
    if (channel.name.contains(wanted, Qt::CaseInsensitive) && !mirroredIntoItsName) {
        TaskLinkOption made;
        made.id = QString::fromLatin1(kNew);
        made.title = channel.name;
        made.badge = QStringLiteral("New");
        made.icon = glyphs::kPlus;
        options.append(made);
    }
    for (const OfferedRoom& room : rooms) {
        if (!room.name.contains(wanted, Qt::CaseInsensitive))
            continue;
        TaskLinkOption option;
        option.id = room.id;
        option.title = room.name;
        if (room.mirrorReference) {
            option.vendorMark = QStringLiteral("slack");
            option.detail = room.mirrorReference;
        }
        options.append(option);
    }
    return options;
}

QString ChannelRoomChoices::label(const WorkspaceVendorChannel& channel, const QList<OfferedRoom>& rooms)
{
    if (!channel.roomId)
        return QStringLiteral("Not mirrored");
    for (const OfferedRoom& room : rooms) {
        if (room.id == *channel.roomId)
            return room.name;
    }
    return QStringLiteral("A room you are not in");
}

// ---- list state

WorkspaceListState::WorkspaceListState(QWidget* owner, Scheduler* retries) : QObject(owner), _owner(owner)
{
    if (!retries)
        return;
    QPointer<WorkspaceListState> self(this);
    _retry = std::make_unique<FailedReadRetry>(
        *retries,
        [self](const QString&) {
            if (self && self->_lastRead)
                spawn(self->load(self->_lastRead), "reading a workspace list again");
        },
        [self](const QString&) { return self && self->_owner && self->_owner->isVisible() && self->_loadError; });
}

WorkspaceListState::~WorkspaceListState()
{
    if (_retry)
        _retry->stop();
}

std::optional<QString> WorkspaceListState::refusal(const QString& itemId) const
{
    const auto found = _refusals.constFind(itemId);
    if (found == _refusals.cend())
        return std::nullopt;
    return *found;
}

QCoro::Task<void> WorkspaceListState::load(std::function<QCoro::Task<void>()> read)
{
    QPointer<WorkspaceListState> self(this);
    _lastRead = read;
    _loading = true;
    _loadError.reset();
    Q_EMIT changed();
    std::optional<QString> failure;
    std::exception_ptr failedWith;
    try {
        co_await read();
    } catch (const std::exception&) {
        failedWith = std::current_exception();
        failure = ConnectorsNotifier::failureText(failedWith);
    }
    if (!self || !self->_owner)
        co_return;
    self->_loading = false;
    self->_loadError = failure;
    if (self->_retry) {
        if (failedWith)
            self->_retry->readFailed(QString(), failedWith);
        else
            self->_retry->readSucceeded(QString());
    }
    Q_EMIT self->changed();
}

QCoro::Task<void> WorkspaceListState::write(QString itemId, std::function<QCoro::Task<QString>()> action)
{
    QPointer<WorkspaceListState> self(this);
    _busy.insert(itemId);
    _refusals.remove(itemId);
    Q_EMIT changed();
    std::optional<QString> answer;
    std::optional<QString> failure;
    try {
        answer = co_await action();
    } catch (const std::exception&) {
        failure = ConnectorsNotifier::failureText(std::current_exception());
    }
    if (!self || !self->_owner)
        co_return;
    if (answer) {
        if (SnackBarHost* snacks = SnackBarHost::forWidget(self->_owner))
            snacks->show(SnackBarRequest{*answer, {}, {}, 4000});
    }
    self->_busy.remove(itemId);
    if (failure)
        self->_refusals.insert(itemId, *failure);
    Q_EMIT self->changed();
}

void WorkspaceListState::forget(const QString& itemId)
{
    if (_refusals.remove(itemId) > 0)
        Q_EMIT changed();
}

// ---- frame

QString WorkspaceList::failureText(const QString& providerName, const QString& noun, const QString& error, bool loaded)
{
    if (!loaded)
        return QStringLiteral("Couldn't load ") + providerName + QStringLiteral("'s ") + noun + QStringLiteral(". ") + error;
    return QStringLiteral("Couldn't refresh the ") + noun + QStringLiteral(" — showing what we saw last.");
}

WorkspaceList::WorkspaceList(Options options, QWidget* header, QWidget* parent)
    : QWidget(parent), _options(std::move(options))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new AppSectionDivider(this));
    if (!_options.title.isEmpty()) {
        auto* title = vendorListsText(_options.title, SettingsText::Role::body, false, this);
        title->setWeight(600);
        title->setObjectName(QStringLiteral("workspace-list-title"));
        column->addWidget(title);
        if (!_options.subtitle.isEmpty()) {
            auto* subtitle = vendorListsText(_options.subtitle, SettingsText::Role::caption, true, this);
            subtitle->setObjectName(QStringLiteral("workspace-list-subtitle"));
            column->addWidget(subtitle);
        }
    }
    if (header) {
        header->setParent(this);
        column->addWidget(header);
    }
    _failureSlot = new QVBoxLayout;
    _failureSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_failureSlot);

    _loadingLine = new QWidget(this);
    _loadingLine->setObjectName(QStringLiteral("workspace-list-loading"));
    auto* loading = new QHBoxLayout(_loadingLine);
    loading->setContentsMargins(0, 4, 0, 4);
    loading->setSpacing(8);
    loading->addWidget(new AppSpinner(AppSpinnerSize::xs, _loadingLine), 0, Qt::AlignVCenter);
    auto* loadingText = vendorListsText(QStringLiteral("Loading ") + _options.noun + QStringLiteral("…"),
                                        SettingsText::Role::caption, true, _loadingLine);
    loadingText->setObjectName(QStringLiteral("workspace-list-loading-text"));
    loading->addWidget(loadingText, 1);
    column->addWidget(_loadingLine);

    _rowsBlock = new QWidget(this);
    _rows = new QVBoxLayout(_rowsBlock);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(4);
    column->addWidget(_rowsBlock);

    _empty = vendorListsText(_options.emptyText, SettingsText::Role::caption, true, this);
    _empty->setObjectName(QStringLiteral("workspace-list-empty"));
    column->addWidget(_empty);
    setStatus(std::nullopt, true, std::nullopt);
}

void WorkspaceList::setOnRetry(std::function<void()> retry)
{
    _retry = std::move(retry);
}

void WorkspaceList::setStatus(std::optional<qsizetype> count, bool loading, const std::optional<QString>& loadError)
{
    const std::optional<QString> failure = loadError
        ? std::optional<QString>(failureText(_options.providerName, _options.noun, *loadError, count.has_value()))
        : std::nullopt;
    const bool failureChanged = failure != _failureText || (failure && loading != _failureBusy);
    _failureText = failure;
    _failureBusy = loading;
    // Deleted later: a retry tap lays the frame out again from inside the failure's signal.
    if (_failure && failureChanged) {
        _failure->hide();
        _failure->deleteLater();
        _failure = nullptr;
    }
    if (failure && failureChanged) {
        _failure = new SettingsLoadFailure(*failure, loading, true, this);
        _failure->setObjectName(QStringLiteral("workspace-list-failure"));
        connect(_failure, &SettingsLoadFailure::retryRequested, this, [this] {
            if (_retry)
                _retry();
        });
        _failureSlot->addWidget(_failure);
    }
    _loadingLine->setVisible(!count && loading && !loadError);
    _rowsBlock->setVisible(count && *count > 0);
    _empty->setVisible(count && *count == 0);
}

// ---- picker row

PickerRow::PickerRow(const QString& key, QWidget* control, QWidget* parent) : QWidget(parent), _control(control)
{
    setObjectName(key);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    _title = vendorListsText(QString(), SettingsText::Role::body, false, this);
    _title->setObjectName(QStringLiteral("picker-row-title"));
    text->addWidget(_title);
    _subtitle = vendorListsText(QString(), SettingsText::Role::caption, true, this);
    _subtitle->setObjectName(QStringLiteral("picker-row-subtitle"));
    _subtitle->hide();
    text->addWidget(_subtitle);
    line->addLayout(text, 1);
    _spinner = new AppSpinner(AppSpinnerSize::xs, this);
    _spinner->hide();
    line->addWidget(_spinner, 0, Qt::AlignVCenter);
    if (_control) {
        _control->setParent(this);
        line->addWidget(_control, 0, Qt::AlignVCenter);
    }
    column->addLayout(line);
    _noteSlot = new QVBoxLayout;
    _noteSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_noteSlot);
}

void PickerRow::setTitle(const QString& title)
{
    _title->setText(title);
}

void PickerRow::setSubtitle(const std::optional<QString>& subtitle)
{
    _subtitle->setText(subtitle.value_or(QString()));
    _subtitle->setVisible(subtitle && !subtitle->isEmpty());
}

void PickerRow::setBusy(bool busy)
{
    _spinner->setVisible(busy);
}

void PickerRow::setRefusal(const std::optional<QString>& refusal, std::function<void()> onForget)
{
    _onForget = std::move(onForget);
    if (refusal == _refusal)
        return;
    _refusal = refusal;
    delete _note;
    _note = nullptr;
    if (!refusal)
        return;
    _note = new SettingsFailureNote(*refusal, this);
    _note->setObjectName(QStringLiteral("picker-row-refusal"));
    connect(_note, &SettingsFailureNote::dismissed, this, [this] {
        if (_onForget)
            _onForget();
    });
    _noteSlot->addWidget(_note);
}

QString PickerRow::title() const
{
    return _title->text();
}

QString PickerRow::subtitle() const
{
    return _subtitle->isVisibleTo(const_cast<PickerRow*>(this)) ? _subtitle->text() : QString();
}

// ---- home row

HomeRow::HomeRow(StateContainer& state, Options options, WorkspaceListState* listState, QWidget* parent)
    : QWidget(parent), _state(&state), _options(std::move(options)), _list(listState)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _picker = new OptionPicker;
    // After the menu's own handling of the tap: the write lays the picker out again.
    _picker->setOnChanged([this](const QVariant& chosen) {
        const QString id = chosen.toString();
        QMetaObject::invokeMethod(this, [this, id] { choose(id); }, Qt::QueuedConnection);
    });
    _row = new PickerRow(QStringLiteral("workspace-home"), _picker, this);
    _row->setTitle(_options.title);
    _row->setSubtitle(_options.subtitle);
    column->addWidget(_row);
}

void HomeRow::render(const std::optional<QList<WorkspaceVendorTeam>>& teams, bool online)
{
    QList<PickerOption> choices;
    PickerOption none;
    none.id = QString();
    none.displayName = _options.noneLabel;
    choices.append(none);
    QString current;
    for (const WorkspaceVendorTeam& team : teams.value_or(QList<WorkspaceVendorTeam>())) {
        PickerOption option;
        option.id = team.id;
        option.displayName = team.displayName();
        choices.append(option);
        if (team.home && current.isEmpty())
            current = team.id;
    }
    const bool busy = _list && _list->busy(QString());
    VendorListsPickerLook look;
    look.options = choices;
    look.value = current;
    look.semanticLabel = _options.pickerLabel;
    look.readOnly = !_options.canChange;
    look.disabled = busy || !online || !teams;
    vendorListsApplyLook(_picker, look);
    _row->setBusy(busy);
    QPointer<WorkspaceListState> list = _list;
    _row->setRefusal(_list ? _list->refusal(QString()) : std::nullopt, [list] {
        if (list)
            list->forget(QString());
    });
}

void HomeRow::choose(const QString& vendorTeamId)
{
    if (!_state || !_list || !_options.canChange)
        return;
    QPointer<StateContainer> state = _state;
    const QString vendor = _options.vendor;
    const std::optional<QString> wanted = vendorTeamId.isEmpty() ? std::nullopt : std::optional<QString>(vendorTeamId);
    spawn(_list->write(QString(), [state, vendor, wanted]() -> QCoro::Task<QString> {
        if (!state)
            co_return QString();
        co_return co_await state->read(connectorsProvider).setWorkspaceHome(vendor, wanted);
    }), "vendor home");
}

// ---- channel room choice

ChannelRoomChoice::ChannelRoomChoice(std::function<void(QString)> onChoose, QWidget* parent)
    : QWidget(parent), _onChoose(std::move(onChoose))
{
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    _trigger = new AppDropdownTrigger(QString(), this);
    _trigger->setObjectName(QStringLiteral("channel-room-choice"));
    line->addWidget(_trigger);
    connect(_trigger, &AppInteraction::tapped, this, [this] { spawn(open(), "channel room picker"); });
}

void ChannelRoomChoice::render(const WorkspaceVendorChannel& channel, const QList<OfferedRoom>& rooms, bool readOnly,
                               bool disabled)
{
    _channel = channel;
    _rooms = rooms;
    _readOnly = readOnly;
    _disabled = disabled;
    _trigger->setLabel(ChannelRoomChoices::label(channel, rooms));
    _trigger->setShowCaret(!readOnly);
    _trigger->setInteractionEnabled(opens());
    _trigger->setAccessibleName(QStringLiteral("Room for #") + channel.name);
}

QCoro::Task<void> ChannelRoomChoice::open()
{
    if (!opens())
        co_return;
    const WorkspaceVendorChannel channel = _channel;
    const QList<OfferedRoom> rooms = _rooms;
    TaskLinkPickerOptions options;
    options.anchor = _trigger;
    options.title = QStringLiteral("Room for #") + channel.name;
    options.noun = QStringLiteral("rooms");
    options.closeOnSelect = true;
    options.search = [channel, rooms](QString query) -> QCoro::Task<QList<TaskLinkOption>> {
        co_return ChannelRoomChoices::forSearch(channel, rooms, query);
    };
    QStringList current;
    current << channel.roomId.value_or(QString::fromLatin1(ChannelRoomChoices::kNone));
    QPointer<ChannelRoomChoice> self(this);
    std::function<void(QString)> onPick = [self](QString choice) {
        if (self && self->_onChoose)
            self->_onChoose(choice);
    };
    co_await TaskLinkPicker::show(this, current, QStringLiteral("room"), std::move(onPick), std::move(options));
}

// ---- what the lists share

WorkspaceVendorList::WorkspaceVendorList(StateContainer& state, QString vendor, const QString& key, QWidget* parent)
    : QWidget(parent), _state(&state), _vendor(std::move(vendor))
{
    setObjectName(key);
    _listState = new WorkspaceListState(this, windowProcessScheduler(state));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
}

void WorkspaceVendorList::start(WorkspaceList* frame, Read read, const char* what)
{
    _frame = frame;
    layout()->addWidget(_frame);
    QPointer<StateContainer> guarded = _state;
    const QString key = _vendor;
    auto reload = [this, guarded, key, read = std::move(read), what] {
        spawn(_listState->load([guarded, key, read]() -> QCoro::Task<void> {
            if (guarded)
                co_await read(*guarded, key);
        }), what);
    };
    _frame->setOnRetry(reload);
    connect(_listState, &WorkspaceListState::changed, this, [this] { render(); });
    StateContainer& state = *_state;
    listen(state.read(connectorsProvider), this, [this](const ConnectorsState&) { render(); });
    listen(state.read(activeWorkspaceTeamIdProvider), this, [this](const std::optional<QString>&) { render(); });
    listen(state.read(isOnlineProvider), this, [this](bool) { render(); });
    render();
    reload();
}

void WorkspaceVendorList::keepRows(const QStringList& ids, const std::function<PickerRow*(const QString& id)>& make)
{
    if (ids == _builtIds)
        return;
    for (PickerRow* row : std::as_const(_rows))
        delete row;
    _rows.clear();
    for (const QString& id : ids) {
        PickerRow* row = make(id);
        _frame->rowsColumn()->addWidget(row);
        _rows.insert(id, row);
    }
    _builtIds = ids;
}

bool WorkspaceVendorList::showItemState(PickerRow* row, const QString& id)
{
    const bool busy = _listState->busy(id);
    row->setBusy(busy);
    QPointer<WorkspaceListState> list = _listState;
    row->setRefusal(_listState->refusal(id), [list, id] {
        if (list)
            list->forget(id);
    });
    return busy;
}

// ---- teams list

WorkspaceTeamsList::WorkspaceTeamsList(StateContainer& state, QString vendor, QString providerName, bool canChange,
                                       QWidget* parent)
    : WorkspaceVendorList(state, std::move(vendor), QStringLiteral("workspace-teams-list"), parent),
      _providerName(std::move(providerName)), _canChange(canChange)
{
    WorkspaceList::Options frame;
    frame.title = QStringLiteral("Teams");
    frame.subtitle = QStringLiteral("Each team's issues become tasks in the group chosen for it.");
    frame.noun = QStringLiteral("teams");
    frame.providerName = _providerName;
    frame.emptyText = _providerName + QStringLiteral(" shows no public team to bring in.");
    auto* list = new WorkspaceList(std::move(frame), nullptr, this);

    HomeRow::Options home;
    home.vendor = _vendor;
    home.canChange = _canChange;
    home.title = QStringLiteral("New tasks go to");
    home.subtitle = QStringLiteral("A task the whole workspace can read, made outside the groups below, is also created in this ")
        + _providerName + QStringLiteral(" team.");
    home.pickerLabel = QStringLiteral("Team new tasks go to");
    home.noneLabel = QStringLiteral("Not set");
    _home = new HomeRow(state, std::move(home), _listState);
    list->rowsColumn()->addWidget(_home);

    listen(state.read(workspaceListGroupsProvider), this, [this](const SubTeamsState&) { render(); });
    start(list, [](StateContainer& s, QString key) { return s.read(connectorsProvider).loadWorkspaceTeams(key); },
          "vendor teams load");
}

OptionPicker* WorkspaceTeamsList::teamPicker(const QString& vendorTeamId) const
{
    PickerRow* row = teamRow(vendorTeamId);
    return row ? static_cast<OptionPicker*>(row->control()) : nullptr;
}

void WorkspaceTeamsList::render()
{
    if (!_state)
        return;
    const std::optional<QList<WorkspaceVendorTeam>> teams = watchWorkspaceTeams(*_state, _vendor);
    const bool online = vendorListsOnline(*_state);
    _frame->setStatus(teams ? std::optional<qsizetype>(teams->size()) : std::nullopt, _listState->loading(),
                      _listState->loadError());
    _home->render(teams, online);

    const SubTeamsState& groups = _state->read(workspaceListGroupsProvider).state();
    QList<PickerOption> choices;
    PickerOption workspace;
    workspace.id = QString::fromLatin1(kVendorListsWorkspaceChoice);
    workspace.displayName = QStringLiteral("Workspace");
    choices.append(workspace);
    for (const Team& group : groups.teams) {
        PickerOption option;
        option.id = group.id;
        option.displayName = group.name;
        choices.append(option);
    }
    const QString missing = groups.isLoading ? QStringLiteral("Group") : QStringLiteral("A removed group");

    const QList<WorkspaceVendorTeam> listed = teams.value_or(QList<WorkspaceVendorTeam>());
    QStringList ids;
    for (const WorkspaceVendorTeam& team : listed)
        ids << team.id;
    keepRows(ids, [this](const QString& id) {
        auto* picker = new OptionPicker;
        picker->setOnChanged([this, id](const QVariant& chosen) {
            const QString choice = chosen.toString();
            QMetaObject::invokeMethod(this, [this, id, choice] { file(id, choice); }, Qt::QueuedConnection);
        });
        return new PickerRow(QStringLiteral("workspace-team-") + id, picker);
    });
    for (const WorkspaceVendorTeam& team : listed) {
        PickerRow* row = rowOf(team.id);
        auto* picker = static_cast<OptionPicker*>(row->control());
        row->setTitle(team.displayName());
        row->setSubtitle(team.name && !team.name->isEmpty() && team.key && !team.key->isEmpty() ? team.key : std::nullopt);
        const bool busy = showItemState(row, team.id);
        VendorListsPickerLook look;
        look.options = choices;
        look.value = team.groupId ? QVariant(*team.groupId) : QVariant(QString::fromLatin1(kVendorListsWorkspaceChoice));
        look.placeholder = missing;
        look.semanticLabel = QStringLiteral("Where ") + team.displayName() + QStringLiteral(" is filed");
        look.readOnly = !_canChange;
        look.disabled = busy || !online;
        vendorListsApplyLook(picker, look);
    }
}

void WorkspaceTeamsList::file(const QString& vendorTeamId, const QString& choice)
{
    if (!_state || !_canChange)
        return;
    QPointer<StateContainer> state = _state;
    const QString vendor = _vendor;
    const std::optional<QString> group
        = choice == QLatin1String(kVendorListsWorkspaceChoice) ? std::nullopt : std::optional<QString>(choice);
    spawn(_listState->write(vendorTeamId, [state, vendor, vendorTeamId, group]() -> QCoro::Task<QString> {
        if (!state)
            co_return QString();
        co_return co_await state->read(connectorsProvider).fileWorkspaceTeam(vendor, vendorTeamId, group);
    }), "vendor team file");
}

// ---- documents home

WorkspaceDocumentsHome::WorkspaceDocumentsHome(StateContainer& state, QString vendor, QString providerName,
                                               bool canChange, QWidget* parent)
    : WorkspaceVendorList(state, std::move(vendor), QStringLiteral("workspace-documents-home"), parent)
{
    HomeRow::Options home;
    home.vendor = _vendor;
    home.canChange = canChange;
    home.title = QStringLiteral("New documents");
    home.subtitle = QStringLiteral("Choose a ") + providerName
        + QStringLiteral(" page and new documents everyone here can read are created under it too.");
    home.pickerLabel = QStringLiteral("Page new documents are created under");
    home.noneLabel = QStringLiteral("None");
    _home = new HomeRow(state, std::move(home), _listState);
    WorkspaceList::Options frame;
    frame.noun = QStringLiteral("pages");
    frame.providerName = providerName;
    frame.emptyText = QStringLiteral("No pages yet. They appear once the first read finishes.");
    start(new WorkspaceList(std::move(frame), _home, this),
          [](StateContainer& s, QString key) { return s.read(connectorsProvider).loadWorkspaceTeams(key); },
          "vendor pages load");
}

void WorkspaceDocumentsHome::render()
{
    if (!_state)
        return;
    const std::optional<QList<WorkspaceVendorTeam>> pages = watchWorkspaceTeams(*_state, _vendor);
    _frame->setStatus(pages ? std::optional<qsizetype>(pages->size()) : std::nullopt,
                      _listState->loading(), _listState->loadError());
    _home->render(pages, vendorListsOnline(*_state));
}

// ---- channels list

WorkspaceChannelsList::WorkspaceChannelsList(StateContainer& state, QString vendor, QString providerName,
                                             bool canChange, QWidget* parent, MirrorRoomMaker makeRoom)
    : WorkspaceVendorList(state, std::move(vendor), QStringLiteral("workspace-channels-list"), parent),
      _canChange(canChange), _makeRoom(makeRoom ? std::move(makeRoom) : chatMirrorRoomMaker(state))
{
    WorkspaceList::Options frame;
    frame.title = QStringLiteral("Channels");
    frame.subtitle = QStringLiteral("A channel and the room chosen for it share their messages, both ways.");
    frame.noun = QStringLiteral("channels");
    frame.providerName = providerName;
    frame.emptyText = providerName + QStringLiteral(" shows no public channel to mirror.");
    listen(state.read(allRoomsProvider), this, [this](const QList<ChatRoom>&) { render(); });
    start(new WorkspaceList(std::move(frame), nullptr, this),
          [](StateContainer& s, QString key) { return s.read(connectorsProvider).loadWorkspaceChannels(key); },
          "vendor channels load");
}

ChannelRoomChoice* WorkspaceChannelsList::roomChoice(const QString& channelId) const
{
    PickerRow* row = channelRow(channelId);
    return row ? static_cast<ChannelRoomChoice*>(row->control()) : nullptr;
}

void WorkspaceChannelsList::render()
{
    if (!_state)
        return;
    const std::optional<QList<WorkspaceVendorChannel>> channels = workspaceVendorChannelsFor(
        _state->read(connectorsProvider).state(), _vendor, _state->read(activeWorkspaceTeamIdProvider).state());
    _frame->setStatus(channels ? std::optional<qsizetype>(channels->size()) : std::nullopt, _listState->loading(),
                      _listState->loadError());
    const QList<WorkspaceVendorChannel> listed = channels.value_or(QList<WorkspaceVendorChannel>());
    QStringList ids;
    for (const WorkspaceVendorChannel& channel : listed)
        ids << channel.id;
    keepRows(ids, [this](const QString& id) {
        auto* choice = new ChannelRoomChoice([this, id](QString chosen) { spawn(choose(id, chosen), "channel room"); });
        return new PickerRow(QStringLiteral("workspace-channel-") + id, choice);
    });
    if (listed.isEmpty())
        return;
    const QList<OfferedRoom> rooms = workspaceRooms(*_state);
    const bool online = vendorListsOnline(*_state);
    for (const WorkspaceVendorChannel& channel : listed) {
        PickerRow* row = rowOf(channel.id);
        row->setTitle(QStringLiteral("#") + channel.name);
        const bool busy = showItemState(row, channel.id);
        static_cast<ChannelRoomChoice*>(row->control())->render(channel, rooms, !_canChange, busy || !online);
    }
}

QCoro::Task<void> WorkspaceChannelsList::choose(QString channelId, QString choice)
{
    if (!_state || !_canChange)
        co_return;
    QPointer<StateContainer> state = _state;
    const QString vendor = _vendor;
    std::optional<QString> channelName;
    if (const auto channels = workspaceVendorChannelsFor(state->read(connectorsProvider).state(), vendor,
                                                         state->read(activeWorkspaceTeamIdProvider).state())) {
        for (const WorkspaceVendorChannel& channel : *channels) {
            if (channel.id == channelId)
                channelName = channel.name;
        }
    }
    MirrorRoomMaker makeRoom = _makeRoom;
    std::function<QCoro::Task<QString>()> action = [state, vendor, channelId, choice, channelName, makeRoom]() -> QCoro::Task<QString> {
        if (!state)
            co_return QString();
        std::optional<QString> room;
        if (choice == QLatin1String(ChannelRoomChoices::kNew)) {
            if (!channelName)
                throw std::runtime_error("This channel is not listed here.");
            room = co_await makeRoom(*channelName);
            if (!state)
                co_return QString();
        } else if (choice != QLatin1String(ChannelRoomChoices::kNone)) {
            room = choice;
        }
        co_return co_await state->read(connectorsProvider).mirrorWorkspaceChannel(vendor, channelId, room);
    };
    co_await _listState->write(channelId, std::move(action));
}

// ---- entry

QWidget* makeWorkspaceVendorLists(StateContainer& state, const QString& vendor, const QStringList& parts,
                                  const QString& providerName, bool canChange, QWidget* parent)
{
    const bool teams = parts.contains(QStringLiteral("teams"));
    const bool home = !teams && parts.contains(QStringLiteral("home"));
    const bool channels = parts.contains(QStringLiteral("channels"));
    if (!teams && !home && !channels)
        return nullptr;
    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("workspace-vendor-lists"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    if (teams)
        column->addWidget(new WorkspaceTeamsList(state, vendor, providerName, canChange, block));
    if (home)
        column->addWidget(new WorkspaceDocumentsHome(state, vendor, providerName, canChange, block));
    if (channels)
        column->addWidget(new WorkspaceChannelsList(state, vendor, providerName, canChange, block));
    return block;
}

} // namespace tolvik

#include "screens/automations/process_document_panel.h"

#include "core/features/app_feature.h"
#include "core/links/internal_links.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/chat/holder/chat_select_hook.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/processes/process_providers.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/document_editor/document_kind_pill.h"
#include "widgets/menus/menu_row.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/routing/router_view.h"
#include "widgets/tasks/row/relation_chip.h"
#include "widgets/tasks/links/task_link_picker.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/ui/controls/wrap_row.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kProcessPanelGlyph = 0xE073; // the list glyph stands for a process
constexpr int kProcessDescriptionMax = 300;
// Labels sit on the chips' line.
constexpr int kProcessPanelLineHeight = 22;

QFont processPanelCaption()
{
    return AppleTypography::role(AppleTypography::regular(), AppFontSizes::caption()).toFont();
}

QFont processPanelLabel()
{
    return AppleTypography::role(AppleTypography::medium(), AppFontSizes::caption()).toFont();
}

bool processPanelSame(const ProcessFollower& a, const ProcessFollower& b)
{
    return a.subject == b.subject && a.subjectId == b.subjectId;
}

} // namespace

QString processFollowerLabel(const ProcessFollower& follower)
{
    switch (follower.subject) {
    case ProcessSubject::team:
        return follower.title ? *follower.title + QStringLiteral(" (team)") : QStringLiteral("Team");
    case ProcessSubject::room:
        return follower.title.value_or(QStringLiteral("Room"));
    case ProcessSubject::task:
        return follower.title.value_or(QStringLiteral("Task"));
    }
    return follower.title.value_or(QString());
}

ProcessDocumentPanel::ProcessDocumentPanel(StateContainer& state, Document document, bool canEdit, Actions actions,
                                           QWidget* parent)
    : QWidget(parent), _state(&state), _document(std::move(document)), _canEdit(canEdit), _actions(std::move(actions))
{
    setObjectName(QStringLiteral("processDocumentPanel"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(6);

    auto* top = new QWidget(this);
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new DocumentKindPill(kProcessPanelGlyph, QStringLiteral("Process"), top));
    row->addWidget(new AlphaTag(true, top));
    _description = new AppInput(AppInputVariant::inline_, 1, top);
    _description->setObjectName(QStringLiteral("processDescriptionField"));
    _description->setText(_document.processDescription().value_or(QString()));
    _description->setHintText(canEdit ? QStringLiteral("When to use this process, in one line")
                                      : QStringLiteral("No description yet"));
    _description->setReadOnly(!canEdit);
    if (auto* line = qobject_cast<QLineEdit*>(_description->editor())) {
        line->setMaxLength(kProcessDescriptionMax);
        line->installEventFilter(this);
    }
    // Done removes the focus, and losing the focus saves.
    connect(_description, &AppInput::submitted, this, [this](const QString&) {
        if (QWidget* editor = _description->editor())
            editor->clearFocus();
    });
    row->addWidget(_description, 1);
    _spinner = new AppSpinner(AppSpinnerSize::xs, top);
    _spinner->setObjectName(QStringLiteral("processDescriptionSaving"));
    _spinner->hide();
    row->addWidget(_spinner);
    _column->addWidget(top);
    _band = top;

    _error = new ThemedLabel(QString(), processPanelCaption, [] { return currentTokens().color(ColorRole::Error); },
                             this);
    _error->setObjectName(QStringLiteral("processPanelError"));
    _error->hide();
    _column->addWidget(_error);

    auto* followers = new QWidget(this);
    followers->setObjectName(QStringLiteral("processFollowedBy"));
    new QVBoxLayout(followers);
    followers->layout()->setContentsMargins(0, 0, 0, 0);
    _followers = followers;
    _column->addWidget(followers);

    listen(state.read(featurePolicyDecisionProvider(AppFeature::processes)), this, [this](const auto&) {
        if (_holder && !_holder->isDisposed())
            render(_holder->state());
    });
    bind();
}

bool ProcessDocumentPanel::featureOn() const
{
    return _state && _state->read(featurePolicyDecisionProvider(AppFeature::processes)).state().available;
}

void ProcessDocumentPanel::bind()
{
    if (!_state)
        return;
    ProcessDetailNotifier& holder = _state->read(processDetailProvider(_document.id));
    _holder = &holder;
    listen(holder, this, [this](const ProcessDetailState& s) { render(s); });
    connect(&holder, &StateNotifierBase::disposing, this, [this] {
        QTimer::singleShot(0, this, [this] { bind(); });
    });
    render(holder.state());
}

QString ProcessDocumentPanel::errorText() const
{
    auto* label = static_cast<ThemedLabel*>(_error);
    return label->isVisibleTo(const_cast<ProcessDocumentPanel*>(this)) ? label->text() : QString();
}

void ProcessDocumentPanel::render(const ProcessDetailState& state)
{
    _shows = featureOn();
    setVisible(_shows);
    if (!_shows)
        return;
    _description->setReadOnly(!_canEdit || state.saving);
    _spinner->setVisible(state.saving);
    auto* error = static_cast<ThemedLabel*>(_error);
    error->setText(state.error.value_or(QString()));
    error->setVisible(state.error.has_value());
    // The server's description fills a field the user left blank.
    const std::optional<QString> description =
        state.process ? std::optional<QString>(state.process->description) : std::nullopt;
    if (description != _lastDescription) {
        _lastDescription = description;
        QWidget* editor = _description->editor();
        if (description && !(editor && editor->hasFocus()) && _description->text().trimmed().isEmpty())
            _description->setText(*description);
    }
    renderFollowers(state);
}

void ProcessDocumentPanel::renderFollowers(const ProcessDetailState& state)
{
    discardLayoutItems(_followers->layout());
    _linkButton = nullptr;
    if (!state.process) {
        if (state.loading) {
            auto* loading = new ThemedLabel(QStringLiteral("Loading what follows it…"), processPanelCaption,
                                            [] { return currentTokens().ink(50); });
            loading->setObjectName(QStringLiteral("processFollowersLoading"));
            _followers->layout()->addWidget(loading);
        }
        return;
    }
    auto* row = new WrapRow(6);
    auto* heading = new ThemedLabel(QStringLiteral("Followed by"), processPanelLabel, [] { return currentTokens().ink(50); });
    heading->setMinimumHeight(kProcessPanelLineHeight);
    heading->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    row->add(heading);
    if (state.process->followedBy.isEmpty()) {
        auto* none = new ThemedLabel(QStringLiteral("nothing yet"), processPanelCaption,
                                     [] { return currentTokens().ink(40); });
        none->setObjectName(QStringLiteral("processFollowersNone"));
        none->setMinimumHeight(kProcessPanelLineHeight);
        none->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        row->add(none);
    }
    QPointer<ProcessDocumentPanel> self(this);
    for (const ProcessFollower& follower : state.process->followedBy) {
        const bool removable = !state.busy.contains(follower.key());
        auto* chip = new RelationChip(processFollowerLabel(follower), removable);
        chip->setObjectName(QStringLiteral("processFollower-") + follower.key());
        connect(chip, &RelationChip::tapped, this, [self, follower] {
            if (!self)
                return;
            if (follower.subject == ProcessSubject::task) {
                if (self->_actions.openTask) {
                    self->_actions.openTask(follower.subjectId);
                } else if (RouterView* router = self->window() ? self->window()->findChild<RouterView*>() : nullptr) {
                    router->go(taskRoute(follower.subjectId));
                }
            } else if (follower.subject == ProcessSubject::room) {
                if (self->_actions.openRoom) {
                    self->_actions.openRoom(follower.subjectId);
                } else if (self->_state) {
                    // As the chat feature opens a room: chats active, the room selected, "/chats".
                    self->_state->read(navigationProvider).setActiveFeature(QStringLiteral("chats"));
                    self->_state->read(chatSelectHookProvider).selectChat(follower.subjectId);
                    if (RouterView* router = self->window() ? self->window()->findChild<RouterView*>() : nullptr)
                        router->go(QStringLiteral("/chats"));
                }
            }
        });
        connect(chip, &RelationChip::removeRequested, this, [self, follower] {
            if (self && self->_holder)
                spawn(self->_holder->unlink(follower), "process unlink");
        });
        row->add(chip);
    }
    auto* link = new AppIconButton(glyphs::kPlus, QStringLiteral("Link work"));
    link->setObjectName(QStringLiteral("processLinkWork"));
    link->setAccessibleName(QStringLiteral("Link work to this process"));
    link->setBoxSize(22);
    link->setTouchTarget(false);
    link->setIconSize(13);
    connect(link, &AppInteraction::tapped, this, [self] {
        if (self)
            self->openLinkWork();
    });
    row->add(link);
    _linkButton = link;
    _followers->layout()->addWidget(row);
}

QString ProcessDocumentPanel::currentDescription() const
{
    if (_holder && !_holder->isDisposed() && _holder->state().process)
        return _holder->state().process->description;
    return _document.processDescription().value_or(QString());
}

void ProcessDocumentPanel::saveDescription()
{
    if (!_holder || _holder->isDisposed() || !isVisible())
        return;
    const QString trimmed = _description->text().trimmed();
    const QString current = currentDescription();
    if (trimmed.isEmpty()) {
        // An emptied field is never sent, so it must not look cleared either.
        _description->setText(current);
        return;
    }
    if (trimmed != current)
        spawn([](QPointer<ProcessDetailNotifier> holder, QString text) -> QCoro::Task<void> {
            if (holder)
                (void)co_await holder->setDescription(std::move(text));
        }(_holder, trimmed), "process description");
}

bool ProcessDocumentPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _description->editor() && event->type() == QEvent::FocusOut && _canEdit)
        saveDescription();
    return QWidget::eventFilter(watched, event);
}

QList<ProcessDocumentPanel::LinkRow> ProcessDocumentPanel::linkRows() const
{
    bool workspaceOpen = false;
    if (_holder && !_holder->isDisposed() && _holder->state().process) {
        const ProcessDocument& process = *_holder->state().process;
        workspaceOpen = !process.teamId.isEmpty();
        for (const ProcessFollower& follower : process.followedBy) {
            if (follower.subject == ProcessSubject::team && follower.subjectId == process.teamId)
                workspaceOpen = false;
        }
    }
    return {{QStringLiteral("A task or goal"), QString(), true},
            {QStringLiteral("A room"), QString(), true},
            {QStringLiteral("The whole workspace"), QStringLiteral("Every run in the workspace loads it"), workspaceOpen}};
}

void ProcessDocumentPanel::openLinkWork()
{
    QPointer<ProcessDocumentPanel> self(this);
    const QList<LinkRow> rows = linkRows();
    PanelBuilder builder = [self, rows](PanelRoute& route) -> QWidget* {
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        QPointer<PanelRoute> guarded(&route);
        for (int i = 0; i < rows.size(); ++i) {
            auto* menuRow = new MenuRow(rows[i].title, body);
            menuRow->setObjectName(QStringLiteral("processLinkRow-") + QString::number(i));
            if (!rows[i].subtitle.isEmpty())
                menuRow->setSubtitle(rows[i].subtitle);
            menuRow->setRowEnabled(rows[i].enabled);
            QObject::connect(menuRow, &AppInteraction::tapped, body, [self, guarded, i] {
                // The panel closes first, then the choice runs.
                if (guarded)
                    guarded->dismiss();
                QTimer::singleShot(0, [self, i] {
                    if (!self)
                        return;
                    if (i == 0)
                        self->openTaskPicker();
                    else if (i == 1)
                        self->openRoomPicker();
                    else
                        self->linkWorkspace();
                });
            });
            column->addWidget(menuRow);
        }
        auto* panel = new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Link work")), body, {}, 360, 0, false,
                                        true);
        panel->setObjectName(QStringLiteral("processLinkWorkPanel"));
        return panel;
    };
    spawn([](QWidget* at, PanelBuilder build) -> QCoro::Task<void> {
        (void)co_await showAdaptivePanel<int>(at, std::move(build));
    }(_linkButton ? _linkButton : this, std::move(builder)), "link work panel");
}

void ProcessDocumentPanel::linkWorkspace()
{
    if (!_holder || _holder->isDisposed() || !_holder->state().process)
        return;
    for (const LinkRow& row : linkRows()) {
        if (row.title == QLatin1String("The whole workspace") && !row.enabled)
            return;
    }
    ProcessFollower follower;
    follower.subject = ProcessSubject::team;
    follower.subjectId = _holder->state().process->teamId;
    follower.title = QStringLiteral("Workspace");
    spawn(_holder->link(follower), "process link workspace");
}

void ProcessDocumentPanel::openTaskPicker()
{
    if (!_holder || _holder->isDisposed() || !_holder->state().process)
        return;
    QStringList linked;
    for (const ProcessFollower& follower : _holder->state().process->followedBy) {
        if (follower.subject == ProcessSubject::task)
            linked << follower.subjectId;
    }
    QPointer<ProcessDetailNotifier> holder = _holder;
    TaskLinkPickerOptions options;
    options.title = QStringLiteral("Link a task");
    options.anchor = _linkButton;
    options.onRemove = [holder](QString id) {
        if (holder)
            spawn(holder->unlink(ProcessFollower{ProcessSubject::task, id, std::nullopt}), "process unlink task");
    };
    spawn(TaskLinkPicker::show(this, linked, QStringLiteral("task"),
                               [holder](QString id) {
                                   if (holder)
                                       spawn(holder->link(ProcessFollower{ProcessSubject::task, id, std::nullopt}),
                                             "process link task");
                               },
                               std::move(options)),
          "process task picker");
}

QList<TaskLinkOption> ProcessDocumentPanel::searchRooms(const QString& query)
{
    QList<TaskLinkOption> options;
    if (!_state)
        return options;
    const QString needle = query.trimmed().toLower();
    const QString teamId = _holder && !_holder->isDisposed() && _holder->state().process
                               ? _holder->state().process->teamId
                               : QString();
    for (const ChatRoom& room : _state->read(chatRoomsProvider).state()) {
        const QString name = room.name.value_or(QString());
        if (room.teamId.value_or(QString()) != teamId || name.isEmpty() || !name.toLower().contains(needle))
            continue;
        TaskLinkOption option;
        option.id = room.id;
        option.title = name;
        if (room.parentRoomId)
            option.badge = QStringLiteral("Thread");
        _offeredRooms.insert(room.id, name);
        options.append(option);
    }
    return options;
}

void ProcessDocumentPanel::openRoomPicker()
{
    if (!_holder || _holder->isDisposed() || !_holder->state().process)
        return;
    QStringList linked;
    for (const ProcessFollower& follower : _holder->state().process->followedBy) {
        if (follower.subject == ProcessSubject::room)
            linked << follower.subjectId;
    }
    _offeredRooms.clear();
    QPointer<ProcessDocumentPanel> self(this);
    TaskLinkPickerOptions options;
    options.title = QStringLiteral("Link a room");
    options.anchor = _linkButton;
    options.search = [self](QString query) -> QCoro::Task<QList<TaskLinkOption>> {
        return [](QPointer<ProcessDocumentPanel> panel, QString q) -> QCoro::Task<QList<TaskLinkOption>> {
            co_return panel ? panel->searchRooms(q) : QList<TaskLinkOption>();
        }(self, std::move(query));
    };
    options.onRemove = [self](QString id) {
        if (!self || !self->_holder || !self->_holder->state().process)
            return;
        ProcessFollower follower{ProcessSubject::room, id, std::nullopt};
        for (const ProcessFollower& held : self->_holder->state().process->followedBy) {
            if (processPanelSame(held, follower))
                follower = held;
        }
        spawn(self->_holder->unlink(follower), "process unlink room");
    };
    spawn(TaskLinkPicker::show(this, linked, QStringLiteral("room"),
                               [self](QString id) {
                                   if (!self || !self->_holder)
                                       return;
                                   ProcessFollower follower{ProcessSubject::room, id, std::nullopt};
                                   if (self->_offeredRooms.contains(id))
                                       follower.title = self->_offeredRooms.value(id);
                                   spawn(self->_holder->link(follower), "process link room");
                               },
                               std::move(options)),
          "process room picker");
}

} // namespace tolvik

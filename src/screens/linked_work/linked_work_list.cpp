#include "screens/linked_work/linked_work_list.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "core/theme/apple_typography.h"
#include "models/agents/agent_activity.h"
#include "models/chat/threads/thread_crumbs.h"
#include "providers/agents/agent_activity_provider.h"
#include "providers/chat/rooms/rooms_notifier.h"
#include "providers/state/computed.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "screens/chat/views/threads/thread_list_row.h"
#include "screens/linked_work/room_computer_section.h"
#include "utils/format/chat_time_format.h"
#include "widgets/chat/threads/thread_row_parts.h"
#include "widgets/display/retry_line.h"
#include "widgets/tasks/sections/task_entity_row.h"
#include "widgets/tasks/sections/task_section_buttons.h"
#include "widgets/ui/controls/app_section_header.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/work/linked_pane.h"

#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace tolvik {

namespace {

constexpr char32_t kGoalGlyph = 0xE180;         // target
constexpr char32_t kConversationGlyph = 0xE116; // message-circle
constexpr char32_t kTaskGlyph = 0xE07C;         // check-circle
constexpr char32_t kPageGlyph = 0xE0CC;         // file-text

QLabel* noteRow(const QString& text, bool tappable, const std::function<void()>& onTap, const QString& key)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    if (!key.isEmpty())
        label->setObjectName(key);
    label->setFont(AppleTypography::captionStyle().toFont());
    QPalette ink = label->palette();
    const AppTokens& tokens = currentTokens();
    ink.setColor(QPalette::WindowText, tappable ? tokens.color(ColorRole::Accent) : tokens.ink(40));
    label->setPalette(ink);
    label->setMinimumHeight(tappable ? 44 : 28);
    if (tappable) {
        label->setCursor(Qt::PointingHandCursor);
        label->setProperty("tappable", true);
        // A note is a label; a press on it is the tap.
        struct Tap : QObject
        {
            std::function<void()> run;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::MouseButtonRelease && run) {
                    run();
                    return true;
                }
                return false;
            }
        };
        auto* tap = new Tap;
        tap->setParent(label);
        tap->run = onTap;
        label->installEventFilter(tap);
    }
    return label;
}

TaskEntityRow* entityRow(const QString& key, char32_t icon, const QString& title, std::optional<QString> metaLine,
                         std::optional<QString> trailing, std::function<void()> onTap)
{
    TaskEntityRowInputs inputs;
    inputs.title = title;
    inputs.icon = icon;
    inputs.status = std::move(metaLine);
    inputs.meta = std::move(trailing);
    inputs.opens = static_cast<bool>(onTap);
    auto* row = new TaskEntityRow(std::move(inputs));
    row->setObjectName(key);
    if (onTap)
        QObject::connect(row, &TaskEntityRow::tapped, row, std::move(onTap));
    return row;
}

QWidget* skeletonRows()
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("linked-skeleton"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(8);
    for (int i = 0; i < 3; ++i) {
        auto* row = new QHBoxLayout;
        auto* bar = new QFrame;
        bar->setFixedHeight(14);
        bar->setStyleSheet(
            QStringLiteral("background:%1;border-radius:7px;").arg(currentTokens().ink(10).name(QColor::HexArgb)));
        row->addWidget(bar, 7);
        row->addStretch(3);
        column->addLayout(row);
    }
    return box;
}

} // namespace

std::optional<QString> linkedGoalPercent(const LinkedGoal& goal)
{
    if (goal.total < 1)
        return std::nullopt;
    const int percent = static_cast<int>(std::floor(goal.done * 100.0 / goal.total + 0.5));
    return QString::number(percent) + QLatin1Char('%');
}

struct LinkedWorkList::Prepared
{
    QList<ChatRoom> threads;            // in the order drawn
    QHash<QString, QList<ChatRoom>> crumbs; // by thread id: the threads above it, outermost first
    bool computerShown = false;
};

LinkedWorkList::LinkedWorkList(StateContainer& state, LinkedWorkListInputs inputs, QWidget* parent)
    : QWidget(parent), _state(&state), _inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("linked-work-list"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (!_inputs.embedded) {
        _scroll = new QScrollArea;
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setWidgetResizable(true);
        _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->viewport()->setAutoFillBackground(false);
        outer->addWidget(_scroll);
    }
    watch();
    rebuild();
}

LinkedWorkList::~LinkedWorkList()
{
    disconnect(_listener);
    if (_prepared)
        _prepared->dispose();
}

void LinkedWorkList::setComputerSection(ComputerSection section)
{
    _computerSection = std::move(section);
    rebuild();
}

void LinkedWorkList::setInputs(LinkedWorkListInputs inputs)
{
    const bool sameThreads =
        inputs.view.threads == _inputs.view.threads && inputs.computerRoomId == _inputs.computerRoomId;
    _inputs = std::move(inputs);
    if (!sameThreads)
        watch();
    rebuild();
}

const QList<ChatRoom>& LinkedWorkList::orderedThreads() const
{
    static const QList<ChatRoom> none;
    return _prepared && _prepared->state() ? _prepared->state()->threads : none;
}

QStringList LinkedWorkList::sectionKeys() const
{
    return _sections;
}

void LinkedWorkList::watch()
{
    disconnect(_listener);
    if (_prepared) {
        _prepared->dispose();
        _prepared.reset();
    }
    if (!_state)
        return;
    const QList<ChatRoom> threads = _inputs.view.threads;
    const std::optional<QString> computerRoom = _inputs.computerRoomId;
    _prepared = ComputedNotifier<std::shared_ptr<const Prepared>>::create(
        *_state, [threads, computerRoom](Watch& w) -> std::shared_ptr<const Prepared> {
            const ChatRoomList& rooms = w.watch(allRoomsProvider);
            RoomsById byId;
            byId.reserve(rooms.size());
            for (const ChatRoom& room : rooms)
                byId.insert(room.id, room);
            QHash<QString, AgentPhase> phases;
            for (const ChatRoom& thread : threads) {
                const std::optional<AgentActivity>& activity = w.watch(agentActivityProvider(thread.id));
                if (activity)
                    phases.insert(thread.id, activity->phase);
            }
            auto prepared = std::make_shared<Prepared>();
            prepared->computerShown = computerRoom && RoomComputerSection::shows(w, *computerRoom);
            prepared->threads = orderConversations(threads, [&phases](const QString& roomId) -> std::optional<AgentPhase> {
                const auto found = phases.constFind(roomId);
                return found == phases.cend() ? std::nullopt : std::optional<AgentPhase>(*found);
            });
            for (const ChatRoom& thread : prepared->threads) {
                QList<ChatRoom> trail;
                for (const ChatRoom& above : roomsAbove(thread, byId))
                    if (above.parentRoomId && !above.parentRoomId->isEmpty())
                        trail.append(above);
                prepared->crumbs.insert(thread.id, trail);
            }
            return prepared;
        });
    _listener = listen(*_prepared, this, [this](const std::shared_ptr<const Prepared>&) { rebuild(); });
}

void LinkedWorkList::rebuild()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("linked-work-content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    static const Prepared empty;
    build(column, _prepared && _prepared->state() ? *_prepared->state() : empty);
    column->addSpacing(_inputs.bottomSpace);
    column->addStretch(1);

    if (_content) {
        _content->hide();
        _content->deleteLater();
    }
    _content = content;
    if (_scroll) {
        // The old content goes with takeWidget; deleteLater above owns it.
        if (QWidget* old = _scroll->takeWidget())
            old->setParent(nullptr);
        _scroll->setWidget(content);
    } else {
        layout()->addWidget(content);
    }
}

void LinkedWorkList::build(QVBoxLayout* column, const Prepared& prepared)
{
    _sections.clear();
    const LinkedWorkView& view = _inputs.view;
    int built = 0;
    auto section = [&](const QString& key, const QString& title, std::optional<int> count, bool alpha,
                       QWidget* action) -> QVBoxLayout* {
        if (built > 0) {
            auto* divider = new QFrame;
            divider->setObjectName(key + QStringLiteral("-divider"));
            divider->setFixedHeight(1);
            divider->setStyleSheet(QStringLiteral("background:%1;").arg(currentTokens().ink(10).name(QColor::HexArgb)));
            column->addWidget(divider);
        }
        ++built;
        _sections.append(key);
        auto* box = new QWidget;
        box->setObjectName(key);
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(0, 0, 0, 8);
        inner->setSpacing(0);
        auto* header = new AppSectionHeader(title);
        header->setObjectName(key + QStringLiteral("-header"));
        header->setCount(count);
        if (alpha) {
            auto* tag = new AlphaTag(true);
            tag->setObjectName(QStringLiteral("linked-alpha"));
            header->setTag(tag);
        }
        if (action)
            header->addAction(action);
        inner->addWidget(header);
        column->addWidget(box);
        return inner;
    };

    // Goals.
    if (!view.goals.isEmpty()) {
        QVBoxLayout* goals =
            section(QStringLiteral("linked-goals"), QStringLiteral("Goals"), int(view.goals.size()), _inputs.showAlpha, nullptr);
        QList<QWidget*> rows;
        for (const LinkedGoal& goal : view.goals) {
            const QString id = goal.id;
            std::function<void()> tap;
            if (_inputs.onOpenGoal)
                tap = [open = _inputs.onOpenGoal, id] { open(id); };
            else if (_inputs.onOpenTask)
                tap = [open = _inputs.onOpenTask, id] { open(id); };
            rows.append(entityRow(QStringLiteral("linked-goal-") + id, kGoalGlyph,
                                  goal.title.isEmpty() ? QStringLiteral("Untitled goal") : goal.title, std::nullopt,
                                  linkedGoalPercent(goal), std::move(tap)));
        }
        goals->addWidget(new LinkedRows(rows, kFoldLimit));
    }

    // Conversations: always present.
    {
        TaskSectionAddPill* add = nullptr;
        if (_inputs.onNew) {
            add = new TaskSectionAddPill(QStringLiteral("New"));
            add->setObjectName(QStringLiteral("linked-new"));
            add->setSemanticLabel(_inputs.newLabel);
            add->setBusy(_inputs.starting);
            QObject::connect(add, &AppInteraction::tapped, add, [onNew = _inputs.onNew, add] {
                if (!add->isBusy())
                    onNew();
            });
        }
        QVBoxLayout* conversations =
            section(QStringLiteral("linked-conversations"), view.conversationsTitle, std::nullopt,
                    _inputs.showAlpha && view.goals.isEmpty(), add);
        QList<QWidget*> rows;
        if (view.pinned) {
            const PinnedConversation& pinned = *view.pinned;
            TaskEntityRowInputs inputs;
            inputs.title = pinned.title;
            inputs.icon = kConversationGlyph;
            inputs.busy = _inputs.openingPinned;
            inputs.opens = _inputs.onOpenPinned && !_inputs.openingPinned;
            if (pinned.room) {
                inputs.unreadCount = int(pinned.room->unreadCount);
                if (pinned.room->lastMessageAt && _state && windowProcessClock(*_state))
                    inputs.meta = formatRelativeTime(*pinned.room->lastMessageAt, windowNow(*_state),
                                                     RelativeTimeStyle::compact);
            }
            auto* row = new TaskEntityRow(std::move(inputs));
            row->setObjectName(QStringLiteral("linked-pinned"));
            if (pinned.room && pinned.room->unreadMentionCount >= 1) {
                auto* pip = new ThreadUnreadPip(pinned.room->unreadMentionCount, true, true, false);
                pip->setObjectName(QStringLiteral("linked-pinned-mention"));
                row->setTrailing(pip);
            }
            if (_inputs.onOpenPinned && !_inputs.openingPinned)
                QObject::connect(row, &TaskEntityRow::tapped, row, _inputs.onOpenPinned);
            rows.append(row);
        }
        for (const ChatRoom& thread : prepared.threads) {
            ThreadListRowOptions options;
            options.thread = thread;
            options.selected = _inputs.selectedThreadId && *_inputs.selectedThreadId == thread.id;
            options.crumbs = prepared.crumbs.value(thread.id);
            if (_inputs.onOpenThread)
                options.onTap = [open = _inputs.onOpenThread, thread] { open(thread); };
            auto* row = new ThreadListRow(*_state, std::move(options));
            row->setObjectName(thread.id);
            rows.append(row);
        }
        if (!rows.isEmpty())
            conversations->addWidget(new LinkedRows(rows, kFoldLimit));
        if (view.loading && prepared.threads.isEmpty())
            conversations->addWidget(skeletonRows());
        if (view.failed && _inputs.onRetry) {
            auto* retry = new RetryLine(QStringLiteral("Couldn't load what is linked here."), _inputs.onRetry);
            retry->setObjectName(QStringLiteral("linked-retry"));
            conversations->addWidget(retry);
        }
        if (!view.loading && !view.pinned && prepared.threads.isEmpty() && !view.emptyText.isEmpty()) {
            QLabel* empty = noteRow(view.emptyText, false, {}, QStringLiteral("linked-empty"));
            empty->setContentsMargins(0, 16, 0, 16);
            conversations->addWidget(empty);
        }
    }

    // Tasks.
    if (!view.tasks.isEmpty() || view.doneTasks >= 1 || _inputs.onLink) {
        TaskSectionAddPill* link = nullptr;
        if (_inputs.onLink) {
            link = new TaskSectionAddPill(QStringLiteral("Link"));
            link->setObjectName(QStringLiteral("linked-link"));
            link->setSemanticLabel(QStringLiteral("Link a goal or task"));
            QObject::connect(link, &AppInteraction::tapped, link, _inputs.onLink);
        }
        QVBoxLayout* tasks = section(QStringLiteral("linked-tasks"), QStringLiteral("Tasks"),
                                     view.moreTasks + int(view.tasks.size()), false, link);
        QList<QWidget*> rows;
        for (const LinkedTaskRow& task : view.tasks) {
            std::function<void()> tap;
            if (_inputs.onOpenTask)
                tap = [open = _inputs.onOpenTask, id = task.id] { open(id); };
            rows.append(entityRow(QStringLiteral("linked-task-") + task.id, kTaskGlyph, task.title, task.detail,
                                  displayName(task.status), std::move(tap)));
        }
        if (!rows.isEmpty())
            tasks->addWidget(new LinkedRows(rows, kFoldLimit));
        if (_inputs.onLink && !view.loading && view.goals.isEmpty() && view.tasks.isEmpty() && view.doneTasks == 0)
            tasks->addWidget(noteRow(QStringLiteral("No goals or tasks linked yet"), false, {},
                                     QStringLiteral("linked-tasks-none")));
        const bool moreTaps = static_cast<bool>(_inputs.onMoreTasks);
        if (view.moreTasks > 0)
            tasks->addWidget(noteRow(QString::number(view.moreTasks) + QStringLiteral(" more"), moreTaps,
                                     _inputs.onMoreTasks, QStringLiteral("linked-tasks-more")));
        else if (view.tasksHaveMore)
            tasks->addWidget(noteRow(QStringLiteral("More"), moreTaps, _inputs.onMoreTasks,
                                     QStringLiteral("linked-tasks-continue")));
        if (view.doneTasks > 0)
            tasks->addWidget(noteRow(QString::number(view.doneTasks) + QStringLiteral(" done"), false, {},
                                     QStringLiteral("linked-tasks-done")));
    }

    // Pages.
    if (!view.pages.isEmpty()) {
        QVBoxLayout* pages = section(QStringLiteral("linked-pages"), view.pagesTitle,
                                     int(view.pages.size()) + view.morePages, false, nullptr);
        QList<QWidget*> rows;
        for (const LinkedPageRow& page : view.pages) {
            std::function<void()> tap;
            if (_inputs.onOpenPage)
                tap = [open = _inputs.onOpenPage, id = page.id] { open(id); };
            rows.append(entityRow(QStringLiteral("linked-page-") + page.id, kPageGlyph, page.title, std::nullopt,
                                  page.meta, std::move(tap)));
        }
        pages->addWidget(new LinkedRows(rows, kFoldLimit));
        if (view.morePages > 0)
            pages->addWidget(noteRow(QString::number(view.morePages) + QStringLiteral(" more"), false, {},
                                     QStringLiteral("linked-pages-more-count")));
        else if (view.pagesHaveMore)
            pages->addWidget(noteRow(QStringLiteral("More"), false, {}, QStringLiteral("linked-pages-more")));
    }

    // The room's computer.
    if (_inputs.computerRoomId && prepared.computerShown && _state) {
        QWidget* computer = _computerSection ? _computerSection(*_state, *_inputs.computerRoomId)
                                             : new RoomComputerSection(*_state, *_inputs.computerRoomId);
        if (computer) {
            QVBoxLayout* box = section(QStringLiteral("linked-computer"), QStringLiteral("Computer"), std::nullopt,
                                       false, nullptr);
            box->addWidget(computer);
        }
    }
}

} // namespace tolvik

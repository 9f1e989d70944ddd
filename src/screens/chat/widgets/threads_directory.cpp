#include "screens/chat/widgets/threads_directory.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/chat/thread_derivations.h"
#include "providers/chat/chat_panes.h"
#include "providers/chat/open_room_views.h"
#include "providers/chat/room_side_items.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/chat/widgets/thread_navigator.h"
#include "utils/async/spawn.h"
#include "widgets/chat/thread_list_row.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/panels/docks_on_widen.h"
#include "widgets/ui/app_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

namespace tolvik {

ThreadsDirectory::ThreadsDirectory(StateContainer& state, ChatRoom room, QWidget* parent)
    : QWidget(parent), _state(state), _room(std::move(room))
{
    setObjectName(QStringLiteral("threadsDirectory"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // "In this room" and the close control: narrow windows only.
    _header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(_header);
    headerRow->setContentsMargins(16, 12, 8, 4);
    auto* title = new QLabel(QStringLiteral("In this room"), _header);
    title->setObjectName(QStringLiteral("threadsDirectoryTitle"));
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = currentTokens().bodyFont;
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    headerRow->addWidget(title, 1);
    auto* close = new AppButton(QString(), _header);
    close->setObjectName(QStringLiteral("threads-directory-close"));
    close->setIcon(0xE1B2);
    close->setSize(AppButtonSize::iconSm);
    close->setVariant(AppButtonVariant::ghost);
    close->setTooltip(QStringLiteral("Close threads"));
    QPointer<ThreadsDirectory> self(this);
    connect(close, &AppButton::tapped, this, [self] {
        if (self)
            ThreadNavigator(self->_state).closeDirectory(QPointer<QWidget>(self.data()));
    });
    headerRow->addWidget(close);
    column->addWidget(_header);

    auto* startRow = new QWidget(this);
    auto* startLine = new QHBoxLayout(startRow);
    startLine->setContentsMargins(16, 8, 16, 8);
    _start = new AppButton(QStringLiteral("Start a new thread"), startRow);
    _start->setObjectName(QStringLiteral("threadsDirectoryStart"));
    _start->setIcon(0xE13D);
    _start->setVariant(AppButtonVariant::secondary);
    _start->setFullWidth(true);
    connect(_start, &AppButton::tapped, this, [self] {
        if (self)
            spawn(self->startThread(), "start a conversation from the directory");
    });
    startLine->addWidget(_start);
    column->addWidget(startRow);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* holder = new QWidget(scroll);
    _rows = new QVBoxLayout(holder);
    _rows->setContentsMargins(0, 0, 0, 8);
    _rows->setSpacing(0);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);

    auto again = [self](const auto&) {
        if (self)
            self->refresh();
    };
    listen(_state.read(threadsByParentRoomProvider), this, again);
    listen(_state.read(secondaryChatNodeProvider), this, again);
    connect(&ThemeController::instance(), &ThemeController::changed, this, qOverload<>(&QWidget::update));
    refreshChrome();
    refresh();
}

ThreadsDirectory::~ThreadsDirectory()
{
    *_alive = false;
}

QList<ThreadListRow*> ThreadsDirectory::threadRows() const
{
    QList<ThreadListRow*> out;
    for (int i = 0; i < _rows->count(); ++i) {
        if (auto* row = qobject_cast<ThreadListRow*>(_rows->itemAt(i)->widget()))
            out.append(row);
    }
    return out;
}

QCoro::Task<void> ThreadsDirectory::startThread()
{
    const std::optional<QString> viewer = _state.read(chatViewerIdProvider).state();
    if (!viewer || _starting)
        co_return;
    const std::weak_ptr<bool> alive = _alive;
    StateContainer* state = &_state;
    const ChatRoom room = _room;
    const QPointer<QWidget> context(this);
    _starting = true;
    _start->setLoading(true);
    try {
        co_await ThreadNavigator(*state).openNewStandalone(context, *viewer, room);
    } catch (...) {
        if (!alive.expired()) {
            _starting = false;
            _start->setLoading(false);
        }
        throw;
    }
    if (alive.expired())
        co_return;
    _starting = false;
    _start->setLoading(false);
}

void ThreadsDirectory::openThread(const ChatRoom& thread)
{
    if (_state.read(roomColumnItemProvider).state())
        _state.read(roomColumnItemProvider).setState(std::nullopt);
    spawn(ThreadNavigator(_state).open(QPointer<QWidget>(this), thread), "open a thread from the directory");
}

void ThreadsDirectory::refresh()
{
    const QList<ChatRoom> threads = _state.read(threadsByParentRoomProvider).state().value(_room.id);
    const std::optional<ChatRoom>& beside = _state.read(secondaryChatNodeProvider).state();
    const std::optional<QString> active = beside ? std::optional<QString>(beside->id) : std::nullopt;
    if (threads == _shownThreads && active == _shownActive && _rows->count() > 0)
        return;
    _shownThreads = threads;
    _shownActive = active;
    discardLayoutItems(_rows);
    QPointer<ThreadsDirectory> self(this);
    for (const ChatRoom& thread : threads) {
        ThreadListRowOptions options;
        options.thread = thread;
        options.active = active == thread.id;
        options.onTap = [self, thread] {
            if (self)
                self->openThread(thread);
        };
        auto* row = new ThreadListRow(_state, std::move(options), _rows->parentWidget());
        row->setObjectName(QStringLiteral("threadsDirectoryRow:") + thread.id);
        _rows->addWidget(row);
    }
    if (threads.isEmpty()) {
        auto* none = new QLabel(QStringLiteral("No threads yet"), _rows->parentWidget());
        none->setObjectName(QStringLiteral("threadsDirectoryEmpty"));
        none->setTextFormat(Qt::PlainText);
        none->setContentsMargins(16, 8, 16, 8);
        QPalette pal = none->palette();
        pal.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextSecondary));
        none->setPalette(pal);
        _rows->addWidget(none);
    }
    _rows->addStretch(1);
}

void ThreadsDirectory::refreshChrome()
{
    const bool narrow = usesSheet(this);
    _narrow = narrow;
    _header->setVisible(narrow);
}

void ThreadsDirectory::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), currentTokens().colors.surfacePanel);
}

void ThreadsDirectory::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refreshChrome();
}

ThreadsDirectoryPage::ThreadsDirectoryPage(StateContainer& state, ChatRoom room, std::function<void()> removeRoute,
                                           QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("threadsDirectoryPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _directory = new ThreadsDirectory(state, room, this);
    column->addWidget(_directory);
    if (removeRoute) {
        auto* docking = new DocksOnWiden(this, std::move(removeRoute));
        StateContainer* container = &state;
        docking->onDock = [container, room] {
            spawn(ThreadNavigator(*container).dockDirectory(room), "dock the threads directory");
        };
    }
}

} // namespace tolvik

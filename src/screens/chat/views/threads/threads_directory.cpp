#include "screens/chat/views/threads/threads_directory.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/chat/threads/thread_derivations.h"
#include "providers/chat/holder/chat_panes.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/rooms/room_side_items.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/chat/views/threads/thread_navigator.h"
#include "utils/async/spawn.h"
#include "screens/chat/views/threads/thread_list_row.h"
#include "widgets/common/keyed_list.h"
#include "widgets/display/shaped_line_label.h"
#include "widgets/panels/adaptive_layout.h"
#include "widgets/panels/docks_on_widen.h"
#include "widgets/ui/controls/app_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <utility>

namespace tolvik {

namespace {

const QString kThreadsDirectoryEmptyKey = QStringLiteral("\x01empty");
const QString kThreadsDirectoryEndKey = QStringLiteral("\x01end");
constexpr int kThreadsDirectoryEndGap = 8;

} // namespace

// Thread rows recycled across threads, the "No threads yet" line, and the gap under the last row.
class ThreadsDirectory::Rows final : public KeyedListDelegate
{
public:
    explicit Rows(ThreadsDirectory& owner) : _owner(owner) {}

    QString rowKind(const QString& key) const override
    {
        if (key == kThreadsDirectoryEmptyKey || key == kThreadsDirectoryEndKey)
            return key;
        return QStringLiteral("thread");
    }

    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        if (kind == kThreadsDirectoryEndKey)
            return new QWidget(parent);
        if (kind == kThreadsDirectoryEmptyKey) {
            auto* none = new ShapedLineLabel({}, parent);
            none->setText(QStringLiteral("No threads yet"));
            none->setObjectName(QStringLiteral("threadsDirectoryEmpty"));
            // Not the viewport's Base role: the text keeps the WindowText colour set below.
            none->setBackgroundRole(QPalette::Window);
            none->setTextFormat(Qt::PlainText);
            none->setContentsMargins(16, 8, 16, 8);
            QPalette pal = none->palette();
            pal.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextSecondary));
            none->setPalette(pal);
            return none;
        }
        return new ThreadListRow(_owner._state, {}, parent);
    }

    void bindRow(QWidget* row, const QString& key) override
    {
        if (rowKind(key) != QStringLiteral("thread"))
            return;
        const qsizetype at = _owner._shownAt.value(key, -1);
        if (at < 0)
            return;
        const ChatRoom& thread = _owner._shownThreads.at(at);
        ThreadListRowOptions options;
        options.thread = thread;
        options.active = _owner._shownActive == thread.id;
        QPointer<ThreadsDirectory> self(&_owner);
        const QString id = thread.id;
        options.onTap = [self, id] {
            if (!self)
                return;
            const qsizetype now = self->_shownAt.value(id, -1);
            if (now >= 0)
                self->openThread(self->_shownThreads.at(now));
        };
        auto* threadRow = static_cast<ThreadListRow*>(row);
        threadRow->setOptions(std::move(options));
        threadRow->setObjectName(QStringLiteral("threadsDirectoryRow:") + id);
    }

    int measureRow(QWidget* row, const QString& key, int) const override
    {
        if (key == kThreadsDirectoryEndKey)
            return kThreadsDirectoryEndGap;
        if (key == kThreadsDirectoryEmptyKey)
            return row->sizeHint().height();
        return ThreadListRow::kHeight;
    }

    int estimateHeight(const QString& key, int) const override
    {
        if (key == kThreadsDirectoryEndKey)
            return kThreadsDirectoryEndGap;
        return ThreadListRow::kHeight;
    }

private:
    ThreadsDirectory& _owner;
};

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

    _list = new KeyedList(this);
    _list->setObjectName(QStringLiteral("threadsDirectoryList"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setBackgroundFill([] { return currentTokens().colors.surfacePanel; });
    _list->setDelegate(std::make_unique<Rows>(*this));
    column->addWidget(_list, 1);

    auto again = [self](const auto&) {
        if (self)
            self->refresh();
    };
    listen(_state.read(threadsByParentRoomProvider), this, again);
    listen(_state.read(secondaryChatNodeProvider), this, again);
    repaintOnThemeChange(this);
    refreshChrome();
    refresh();
}

ThreadsDirectory::~ThreadsDirectory()
{
    _alive.invalidate();
}

QList<ThreadListRow*> ThreadsDirectory::threadRows() const
{
    QList<ThreadListRow*> out;
    for (const QString& key : _list->liveKeys()) {
        if (auto* row = qobject_cast<ThreadListRow*>(_list->rowForKey(key)))
            out.append(row);
    }
    return out;
}

ThreadListRow* ThreadsDirectory::rowOf(const QString& threadId) const
{
    return _shownAt.contains(threadId) ? qobject_cast<ThreadListRow*>(_list->rowForKey(threadId)) : nullptr;
}

void ThreadsDirectory::scrollTo(const QString& threadId)
{
    if (_shownAt.contains(threadId))
        _list->scrollToKey(threadId);
}

QCoro::Task<void> ThreadsDirectory::startThread()
{
    const std::optional<QString> viewer = _state.read(chatViewerIdProvider).state();
    if (!viewer || _starting)
        co_return;
    const AliveGuard alive = _alive.guard();
    StateContainer* state = &_state;
    const ChatRoom room = _room;
    const QPointer<QWidget> context(this);
    _starting = true;
    _start->setLoading(true);
    try {
        co_await ThreadNavigator(*state).openNewStandalone(context, *viewer, room);
    } catch (...) {
        if (!!alive) {
            _starting = false;
            _start->setLoading(false);
        }
        throw;
    }
    if (!alive)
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

void ThreadsDirectory::setRoom(ChatRoom room)
{
    const bool other = room.id != _room.id;
    _room = std::move(room);
    if (!other)
        return;
    _list->verticalScrollBar()->setValue(0);
    refresh();
}

void ThreadsDirectory::refresh()
{
    const QList<ChatRoom> threads = _state.read(threadsByParentRoomProvider).state().value(_room.id);
    const std::optional<ChatRoom>& beside = _state.read(secondaryChatNodeProvider).state();
    const std::optional<QString> active = beside ? std::optional<QString>(beside->id) : std::nullopt;
    if (threads == _shownThreads && active == _shownActive && _list->count() > 0)
        return;
    // Only threads whose values or active mark changed are bound again; the rest keep their rows.
    QStringList changed;
    QHash<QString, qsizetype> at;
    at.reserve(threads.size());
    QStringList keys;
    keys.reserve(threads.size() + 1);
    for (qsizetype i = 0; i < threads.size(); ++i) {
        const ChatRoom& thread = threads.at(i);
        if (at.contains(thread.id))
            continue;
        at.insert(thread.id, i);
        keys << thread.id;
        const qsizetype before = _shownAt.value(thread.id, -1);
        const bool wasActive = _shownActive == thread.id;
        const bool isActive = active == thread.id;
        if (before >= 0 && (!(_shownThreads.at(before) == thread) || wasActive != isActive))
            changed << thread.id;
    }
    _shownThreads = threads;
    _shownAt = std::move(at);
    _shownActive = active;
    keys << (threads.isEmpty() ? kThreadsDirectoryEmptyKey : kThreadsDirectoryEndKey);
    _list->setKeys(keys);
    if (!changed.isEmpty())
        _list->keysChanged(changed);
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

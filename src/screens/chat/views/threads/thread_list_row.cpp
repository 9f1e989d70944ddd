#include "screens/chat/views/threads/thread_list_row.h"

#include "core/text/display_names.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/chat_list_geometry.h"
#include "core/theme/theme_controller.h"
#include "models/chat/rooms/seat_floor_rules.h"
#include "models/chat/threads/thread_crumbs.h"
#include "models/chat/threads/thread_row.h"
#include "models/chat/threads/thread_titles.h"
#include "providers/agents/agent_activity_provider.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/chat/threads/thread_sender_labels.h"
#include "providers/presence/chat_presence_service.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/format/chat_time_format.h"
#include "utils/time/clock.h"
#include "widgets/chat/agents/agent_phase_glyph.h"
#include "screens/chat/views/threads/thread_crumbs.h"
#include "widgets/chat/threads/thread_row_parts.h"
#include "widgets/chat_list/chat_list_colors.h"
#include "widgets/display/source_label.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/text/app_label.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {

namespace thread_list_row_detail {

constexpr char32_t kThreadListPeopleGlyph = 0xE116; // message-circle
constexpr char32_t kThreadListRecordGlyph = 0xE0AD; // database
const QString kThreadListLockedTitle = QStringLiteral("Earlier discussion \u2014 not shared with you");
const QString kThreadListNoReplies = QStringLiteral("No replies yet");

QFont threadListFont(int weight, double size)
{
    return AppleTypography::role(weight, size).toFont();
}

// One line of text cut with an ellipsis to the width it gets.
class ThreadListText : public QWidget
{
public:
    ThreadListText(QString text, QFont font, std::function<QColor()> color, QWidget* parent = nullptr)
        : QWidget(parent), _text(std::move(text)), _font(std::move(font)), _color(std::move(color))
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(_text);
        connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
    }

    QString text() const { return _text; }
    QColor color() const { return _color(); }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(_font);
        return {metrics.horizontalAdvance(_text) + 1, metrics.height()};
    }
    QSize minimumSizeHint() const override { return {0, QFontMetrics(_font).height()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setFont(_font);
        p.setPen(_color());
        drawTextInItsDirection(p, QRectF(rect()), QFontMetrics(_font).elidedText(_text, Qt::ElideRight, width()),
                               Qt::AlignLeft | Qt::AlignVCenter, &_text);
    }

private:
    QString _text;
    QFont _font;
    std::function<QColor()> _color;
};

QColor threadListHint()
{
    return currentTokens().colors.tertiaryLabel;
}

} // namespace thread_list_row_detail

ThreadListRowLook threadListRowLook(Watch& reader, const ChatRoom& thread)
{
    namespace d = thread_list_row_detail;
    ThreadListRowLook look;
    look.activity = reader.watch(agentActivityProvider(thread.id));
    look.locked = isThreadLocked(thread, reader.watch(viewerSeatFloorsInRoomProvider(thread.id)));
    look.title = heldThreadTitle(thread, reader.watch(messageCacheNotifierProvider).messagesByChatId);
    // A locked thread tells nothing of its messages; the agents' line replaces the status.
    if (look.locked || look.activity)
        return look;
    const QList<ChatParticipant> roster = threadRoster(reader, thread);
    const QStringList typingIds = reader.watch(typingInRoomProvider(thread.id));
    if (!typingIds.isEmpty()) {
        QStringList names;
        for (const QString& id : typingIds) {
            const auto person = std::find_if(roster.cbegin(), roster.cend(),
                                             [&](const ChatParticipant& p) { return p.id == id; });
            if (person != roster.cend())
                names << firstNameOf(person->name);
        }
        names.removeAll(QString());
        look.typing = chatTypingText(names);
        return look;
    }
    look.latest = threadLatestReplyLine(thread, roomSenderLabel(reader, thread, roster)).value_or(d::kThreadListNoReplies);
    return look;
}

ThreadListRow::ThreadListRow(StateContainer& state, ThreadListRowOptions options, QWidget* parent)
    : QWidget(parent), _state(&state), _options(std::move(options))
{
    setObjectName(QStringLiteral("thread-list-row-") + _options.thread.id);
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (_options.selectionCircle)
        _options.selectionCircle->setParent(this);
    watchLook();
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] { update(); });
    rebuild();
}

void ThreadListRow::watchLook()
{
    if (_look) {
        disconnect(_lookListener);
        _look->dispose();
        _look.reset();
    }
    // A row made before its first thread (a list's spare) reads nothing yet.
    if (!_state || _options.thread.id.isEmpty())
        return;
    const ChatRoom thread = _options.thread;
    _look = ComputedNotifier<ThreadListRowLook>::create(*_state,
                                                        [thread](Watch& w) { return threadListRowLook(w, thread); });
    _lookListener = listen(*_look, this, [this](const ThreadListRowLook&) { rebuild(); });
}

void ThreadListRow::setOptions(ThreadListRowOptions options)
{
    // The circle in use stays a child of the row until the new options replace it.
    QWidget* oldCircle = _options.selectionCircle;
    const bool sameThread = options.thread == _options.thread;
    _options = std::move(options);
    if (oldCircle && oldCircle != _options.selectionCircle) {
        // Out of the content the rebuild below deletes, then gone.
        oldCircle->hide();
        oldCircle->setParent(this);
        oldCircle->deleteLater();
    }
    if (_options.selectionCircle)
        _options.selectionCircle->setParent(this);
    setObjectName(QStringLiteral("thread-list-row-") + _options.thread.id);
    if (!sameThread)
        watchLook();
    _pressed = false;
    rebuild();
    update();
}

ThreadListRow::~ThreadListRow()
{
    if (_look)
        _look->dispose();
}

const ThreadListRowLook& ThreadListRow::look() const
{
    static const ThreadListRowLook none;
    return _look ? _look->state() : none;
}

int ThreadListRow::startInset() const
{
    if (!_options.indented)
        return ChatListGeometry::kPlainRowInset;
    return ChatListGeometry::threadRowInset(int(std::clamp<qint64>(_options.thread.threadDepth, 0, 100)));
}

ThreadListGlyph ThreadListRow::leadingGlyph() const
{
    const ThreadListRowLook& now = look();
    if (now.activity)
        return ThreadListGlyph::agents;
    if (!_options.thread.inheritsMembership || now.locked)
        return ThreadListGlyph::lock;
    if (_options.thread.embedRecord)
        return ThreadListGlyph::record;
    return ThreadListGlyph::people;
}

QColor ThreadListRow::leadingGlyphColor() const
{
    const AppTokens& tokens = currentTokens();
    if (_options.thread.unreadCount >= 1)
        return tokens.color(ColorRole::Accent);
    return withOpacity(tokens.colors.secondaryLabel, 0.6);
}

QString ThreadListRow::titleText() const
{
    return _title ? _title->accessibleName() : QString();
}

QColor ThreadListRow::titleColor() const
{
    if (const auto* text = dynamic_cast<const thread_list_row_detail::ThreadListText*>(_title))
        return text->color();
    return {};
}

QString ThreadListRow::secondLineText() const
{
    return _second ? _second->accessibleName() : QString();
}

QStringList ThreadListRow::trailingParts() const
{
    QStringList parts;
    for (const QWidget* part : _trailing)
        parts << part->accessibleName();
    return parts;
}

QColor ThreadListRow::fill() const
{
    if (_options.active)
        return chatListActiveFill();
    if (_options.selected)
        return withOpacity(currentTokens().color(ColorRole::Accent), 0.1);
    return Qt::transparent;
}

QSize ThreadListRow::sizeHint() const
{
    return {320, kHeight};
}

void ThreadListRow::rebuild()
{
    namespace d = thread_list_row_detail;
    if (!_state)
        return;
    const ThreadListRowLook& now = look();
    const ChatRoom& thread = _options.thread;
    const bool unread = thread.unreadCount >= 1;

    if (_content) {
        if (_options.selectionCircle && _options.selectionCircle->parentWidget() != this)
            _options.selectionCircle->setParent(this);
        delete _content;
    }
    _trailing.clear();
    _content = new QWidget(this);
    auto* row = new QHBoxLayout(_content);
    row->setContentsMargins(startInset(), 0, 16, 0);
    row->setSpacing(0);

    // Leading glyph.
    QWidget* glyph = nullptr;
    switch (leadingGlyph()) {
    case ThreadListGlyph::agents:
        glyph = new AgentPhaseGlyph(now.activity->phase);
        break;
    case ThreadListGlyph::lock:
    case ThreadListGlyph::record:
    case ThreadListGlyph::people: {
        const ThreadListGlyph kind = leadingGlyph();
        const char32_t code = kind == ThreadListGlyph::lock     ? glyphs::kLock
                              : kind == ThreadListGlyph::record ? d::kThreadListRecordGlyph
                                                                : d::kThreadListPeopleGlyph;
        QPointer<ThreadListRow> self(this);
        auto* label = new GlyphLabel(code, 16, [self] { return self ? self->leadingGlyphColor() : QColor(); });
        label->setBoxSize({16, 16});
        glyph = label;
        break;
    }
    }
    glyph->setObjectName(QStringLiteral("thread-list-glyph"));
    row->addWidget(glyph, 0, Qt::AlignVCenter);
    row->addSpacing(12);

    // The two lines, centred as a pair.
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addStretch(1);
    _firstLine = new QWidget;
    auto* first = new QHBoxLayout(_firstLine);
    first->setContentsMargins(0, 0, 0, 0);
    first->setSpacing(0);
    _crumbs = nullptr;
    if (!_options.crumbs.isEmpty()) {
        _crumbs = new ThreadCrumbs(*_state, _options.crumbs);
        first->addWidget(_crumbs, 0);
    }
    const QString title = now.locked ? d::kThreadListLockedTitle : now.title;
    const QFont titleFont = d::threadListFont(unread ? AppleTypography::semibold() : AppleTypography::medium(), 14);
    std::function<QColor()> titleColor = d::threadListHint;
    if (!now.locked)
        titleColor = [] { return currentTokens().colors.label; };
    _title = new d::ThreadListText(title, titleFont, std::move(titleColor));
    _title->setObjectName(QStringLiteral("thread-list-title"));
    first->addWidget(_title, 1);
    if (thread.mirror) {
        first->addSpacing(4);
        auto* mark = new SourceLabel(RoomMirror::vendor(), thread.mirror->reference, thread.mirror->url.value_or(QString()),
                                     SourceLabelVariant::mark);
        mark->setObjectName(QStringLiteral("thread-list-mirror"));
        first->addWidget(mark, 0, Qt::AlignVCenter);
    }
    if (thread.unreadMentionCount > 0) {
        first->addSpacing(6);
        auto* pip = new ThreadUnreadPip(thread.unreadMentionCount, true, false, false);
        _trailing << pip;
        first->addWidget(pip, 0, Qt::AlignVCenter);
    }
    if (thread.unreadCount > 0) {
        first->addSpacing(6);
        auto* pip = new ThreadUnreadPip(thread.unreadCount, false, false, true);
        _trailing << pip;
        first->addWidget(pip, 0, Qt::AlignVCenter);
    }
    if (thread.lastMessageAt) {
        first->addSpacing(6);
        const QString when =
            formatRelativeTime(*thread.lastMessageAt, Clock::instance().now(), RelativeTimeStyle::compact);
        auto* time = new d::ThreadListText(when, d::threadListFont(AppleTypography::regular(), 10), d::threadListHint);
        time->setObjectName(QStringLiteral("thread-list-time"));
        time->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        _trailing << time;
        first->addWidget(time, 0, Qt::AlignVCenter);
    }
    column->addWidget(_firstLine);

    // The second line.
    const QFont small = d::threadListFont(AppleTypography::regular(), 12);
    auto* second = new QHBoxLayout;
    second->setContentsMargins(0, 0, 0, 0);
    second->setSpacing(0);
    if (now.locked) {
        _second = new d::ThreadListText(QStringLiteral(" "), small, d::threadListHint);
    } else if (now.activity) {
        _second = new d::ThreadListText(threadAgentActivityText(*now.activity), small,
                                        [] { return currentTokens().colors.accentPurple; });
    } else if (!now.typing.isEmpty()) {
        _second = new d::ThreadListText(now.typing, small, [] { return currentTokens().colors.success; });
    } else {
        if (thread.embedRecord)
            if (const std::optional<ThreadRowChip> chip = recordChip(thread.embedRecord->status)) {
                second->addWidget(new ThreadChipLabel(*chip, 10), 0, Qt::AlignVCenter);
                second->addSpacing(6);
            }
        _second = new d::ThreadListText(now.latest, small, d::threadListHint);
    }
    _second->setObjectName(QStringLiteral("thread-list-second"));
    second->addWidget(_second, 1);
    column->addLayout(second);
    column->addStretch(1);
    row->addLayout(column, 1);

    if (_options.selectionCircle) {
        row->addSpacing(12);
        row->addWidget(_options.selectionCircle, 0, Qt::AlignVCenter);
        _options.selectionCircle->show();
    }
    _content->setGeometry(rect());
    _content->show();
    capCrumbs();
    setAccessibleName(title);
}

void ThreadListRow::capCrumbs()
{
    if (!_crumbs || !_firstLine)
        return;
    // The crumbs take at most 40 % of the line they share with the title.
    const int circle = _options.selectionCircle ? 12 + _options.selectionCircle->sizeHint().width() : 0;
    const int lineWidth = std::max(0, width() - startInset() - 16 - (16 + 12) - circle);
    _crumbs->setMaximumWidth(int(lineWidth * 0.4));
}

void ThreadListRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (_content)
        _content->setGeometry(rect());
    capCrumbs();
}

void ThreadListRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), fill());
}

void ThreadListRow::mousePressEvent(QMouseEvent* event)
{
    _pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ThreadListRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tap = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    event->accept();
    if (tap && _options.onTap)
        _options.onTap(); // may delete this row: nothing follows
}

} // namespace tolvik

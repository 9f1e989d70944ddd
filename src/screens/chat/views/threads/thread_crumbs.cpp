#include "screens/chat/views/threads/thread_crumbs.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/chat/rooms/chat_room.h"
#include "models/chat/rooms/chat_room_extensions.h"
#include "models/chat/threads/thread_crumbs.h"
#include "models/chat/threads/thread_titles.h"
#include "models/user/user.h"
#include "providers/chat/threads/assistant_room_title.h"
#include "providers/chat/history/message_cache_notifier.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/users/user_cache_notifier.h"
#include "widgets/ui/controls/pressable.h"
#include "widgets/ui/text/app_label.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tolvik {

// One crumb's text: cut with an ellipsis to the width it gets, never wider than it needs.
class ThreadCrumbText : public QWidget
{
public:
    explicit ThreadCrumbText(QString text, QWidget* parent = nullptr) : QWidget(parent), _text(std::move(text))
    {
        setObjectName(QStringLiteral("thread-crumb-text"));
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        setAccessibleName(_text);
        connect(&ThemeController::instance(), &ThemeController::changed, this, [this] {
            updateGeometry();
            update();
        });
    }

    QString text() const { return _text; }
    void setText(const QString& text)
    {
        if (text == _text)
            return;
        _text = text;
        setAccessibleName(_text);
        updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(currentTokens().bodyFont);
        return {metrics.horizontalAdvance(_text) + 1, metrics.height()};
    }
    QSize minimumSizeHint() const override
    {
        const QFontMetrics metrics(currentTokens().bodyFont);
        return {std::min(sizeHint().width(), metrics.horizontalAdvance(QStringLiteral("…")) + 1), metrics.height()};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter p(this);
        p.setFont(tokens.bodyFont);
        p.setPen(tokens.ink(InkStep::ink40));
        const QString shown = QFontMetrics(tokens.bodyFont).elidedText(_text, Qt::ElideRight, width());
        drawTextInItsDirection(p, QRectF(rect()), shown, Qt::AlignLeft | Qt::AlignVCenter, &_text);
    }

private:
    QString _text;
};

namespace {

ThreadCrumbText* threadCrumbSlash(QWidget* parent)
{
    auto* slash = new ThreadCrumbText(QStringLiteral("/"), parent);
    slash->setObjectName(QStringLiteral("thread-crumb-slash"));
    slash->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    slash->setContentsMargins(0, 0, 0, 0);
    return slash;
}

} // namespace

QStringList threadCrumbNames(Watch& reader, const QList<ChatRoom>& rooms)
{
    QStringList names;
    const QList<std::optional<ChatRoom>> slots = threadCrumbSlots(rooms);
    for (const std::optional<ChatRoom>& room : slots) {
        if (!room) {
            names << QStringLiteral("…");
        } else if (room->parentRoomId && !room->parentRoomId->isEmpty()) {
            names << heldThreadTitle(*room, reader.watch(messageCacheNotifierProvider).messagesByChatId);
        } else if (const std::optional<QString>& assistant = reader.watch(ownAssistantRoomTitleProvider(room->id))) {
            names << *assistant;
        } else {
            ChatRoomExtensions::Users users;
            for (const User& user : reader.watch(userCacheProvider).users)
                users.insert(user.id, user);
            names << ChatRoomExtensions::resolveDisplayName(*room, reader.watch(chatViewerIdProvider),
                                                            reader.watch(chatParticipantsByRoomProvider(room->id)),
                                                            users);
        }
    }
    return names;
}

ThreadCrumbs::ThreadCrumbs(StateContainer& state, QList<ChatRoom> rooms, std::function<void(const ChatRoom&)> onTap,
                           QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("thread-crumbs"));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    if (rooms.isEmpty()) {
        hide();
        return;
    }
    _names = ComputedNotifier<QStringList>::create(state, [rooms](Watch& w) { return threadCrumbNames(w, rooms); });
    const QStringList names = _names->state();
    const QList<std::optional<ChatRoom>> slots = threadCrumbSlots(rooms);
    for (qsizetype i = 0; i < slots.size(); ++i) {
        auto* text = new ThreadCrumbText(names.value(i));
        _texts << text;
        if (slots[i] && onTap) {
            auto* button = new Pressable;
            button->setObjectName(QStringLiteral("thread-crumb-button"));
            button->setAccessibleName(names.value(i));
            button->setTouchTarget(std::nullopt);
            button->setShrinkable(true);
            button->setContent(text);
            connect(button, &AppInteraction::tapped, this, [onTap, room = *slots[i]] { onTap(room); });
            _buttons << button;
            line->addWidget(button, 1);
        } else {
            line->addWidget(text, 1);
        }
        line->addSpacing(4);
        auto* slash = threadCrumbSlash(this);
        _texts << slash;
        line->addWidget(slash);
        line->addSpacing(4);
    }
    listen(*_names, this, [this](const QStringList& next) { showNames(next); });
}

ThreadCrumbs::~ThreadCrumbs()
{
    if (_names)
        _names->dispose();
}

void ThreadCrumbs::showNames(const QStringList& names)
{
    // Crumbs and slashes alternate.
    qsizetype crumb = 0;
    for (qsizetype i = 0; i < _texts.size(); i += 2, ++crumb) {
        _texts[i]->setText(names.value(crumb));
        if (QWidget* button = _texts[i]->parentWidget(); button && _buttons.contains(button))
            button->setAccessibleName(names.value(crumb));
    }
}

QStringList ThreadCrumbs::parts() const
{
    QStringList parts;
    for (const ThreadCrumbText* text : _texts)
        parts << text->text();
    return parts;
}

} // namespace tolvik

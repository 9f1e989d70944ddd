#include "widgets/chat/transcript/room_event.h"

#include "core/links/internal_links.h"
#include "core/theme/theme_controller.h"
#include "models/chat/messages/message_text_spans.h"
#include "widgets/chat/transcript/message_text_part.h"
#include "widgets/chat/transcript/room_notice_pill.h"
#include "widgets/display/web_link.h"
#include "widgets/panels/adaptive_layout.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace tolvik {
namespace room_event_detail {

constexpr int kPillInsetX = 16;
constexpr int kPillInsetY = 8;
constexpr int kCardInsetX = 24;
constexpr int kCardInsetY = 16;

QString itemLinkOf(const MessageSpanTap& tap)
{
    switch (tap.kind) {
    case MessageTapKind::openTask: return QStringLiteral("task:") + tap.value;
    case MessageTapKind::openDocument: return QStringLiteral("document:") + tap.value;
    case MessageTapKind::webLink:
    case MessageTapKind::markdownWebLink:
    case MessageTapKind::bareDomain:
    case MessageTapKind::agentLink: return tap.value;
    default: return {};
    }
}

// The Markdown look of formatted notices: secondary text, 1.5 lines, on the small body style.
TextStyle formattedNoticeStyle(const AppTokens& tokens)
{
    return AppleTypography::bodySmStyle().withColor(tokens.colors.secondaryLabel).withLineHeight(1.5);
}

} // namespace room_event_detail

NoticeLink noticeLinkOf(const QString& link)
{
    const QString trimmed = link.trimmed();
    const auto item = [&](const QString& prefix, const QString& feature) -> std::optional<NoticeLink> {
        if (!trimmed.startsWith(prefix) || trimmed.size() == prefix.size())
            return std::nullopt;
        const std::optional<QString> route = bodyLinkRoute(trimmed);
        if (!route)
            return std::nullopt;
        return NoticeLink{NoticeLink::Kind::item, feature, *route};
    };
    if (const std::optional<NoticeLink> document = item(QStringLiteral("document:"), QStringLiteral("documents")))
        return *document;
    if (const std::optional<NoticeLink> task = item(QStringLiteral("task:"), QStringLiteral("tasks")))
        return *task;
    return NoticeLink{NoticeLink::Kind::web, {}, trimmed};
}

RoomEvent::Kind RoomEvent::kindOf(const ChatMessage& message)
{
    const std::optional<ThreadMovedMarker> marker = threadMovedMarkerOf(message);
    if (marker && marker->callSessionPk)
        return Kind::callMoved;
    const QString& content = message.content;
    if (!message.isActivationMessage() &&
        (content.contains(QLatin1String("**")) || content.contains(QLatin1String("](document:")) ||
         content.contains(QLatin1String("](task:"))))
        return Kind::formattedNotice;
    return Kind::notice;
}

QString RoomEvent::callMovedName(const ThreadMovedMarker& marker,
                                 const std::function<std::optional<QString>(const QString&)>& storedRoomName)
{
    if (marker.toTitle && !marker.toTitle->isEmpty())
        return *marker.toTitle;
    if (marker.toRoomId && !marker.toRoomId->isEmpty() && storedRoomName) {
        const std::optional<QString> stored = storedRoomName(*marker.toRoomId);
        if (stored && !stored->isEmpty())
            return *stored;
    }
    return QStringLiteral("a group with everyone on it");
}

RoomEvent::RoomEvent(Inputs inputs, QWidget* parent)
    : QWidget(parent), _inputs(std::move(inputs)), _kind(kindOf(_inputs.message)), _tokens(currentTokens())
{
    setObjectName(QStringLiteral("room-event"));
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (_kind == Kind::callMoved)
        _marker = threadMovedMarkerOf(_inputs.message);
    rebuild();
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] {
        _tokens = currentTokens();
        rebuild();
        update();
    });
}

RoomEvent::~RoomEvent() = default;

void RoomEvent::rebuild()
{
    const int window = windowWidthNow();
    const TextStyle noticeStyle = RoomNoticePill::textStyle(_tokens);
    switch (_kind) {
    case Kind::callMoved: {
        const QString name = callMovedName(*_marker, _inputs.hooks.storedRoomName);
        _highlight = !targetRoomId().isEmpty();
        MessageTextPart::Options options;
        MessageSpan lead;
        lead.text = QStringLiteral("Call moved to ");
        MessageSpan target;
        target.text = name;
        target.kind = _highlight ? MessageSpanKind::personName : MessageSpanKind::plain;
        options.spans = {lead, target};
        options.centered = true;
        options.viewportWidth = window;
        options.look = noticeStyle;
        _text = lead.text + name;
        _part = std::make_unique<MessageTextPart>(std::move(options), _tokens);
        setCursor(_highlight ? Qt::PointingHandCursor : Qt::ArrowCursor);
        break;
    }
    case Kind::formattedNotice: {
        MessageTextPart::Options options;
        options.spans = markdownBodySpans(renderTokensForMarkdown(_inputs.message.content), MessageTextContext{});
        // Every link of a notice reads as a link: primary, underlined.
        for (MessageSpan& span : options.spans)
            if (span.kind == MessageSpanKind::itemLink)
                span.kind = MessageSpanKind::markdownWebLink;
        options.viewportWidth = window;
        options.look = room_event_detail::formattedNoticeStyle(_tokens);
        options.roomId = _inputs.message.roomId.value_or(QString());
        _part = std::make_unique<MessageTextPart>(std::move(options), _tokens);
        _text = _part->accessibleText();
        break;
    }
    case Kind::notice:
        _part = makeEventNoteText(_inputs.message, _inputs.participants, _tokens, _inputs.hooks.noteActions, window,
                                  noticeStyle);
        _text = _part->accessibleText();
        break;
    }
    _part->setHost(this);
    setAccessibleName(_text);
    _laidWidth = -1;
    relayout(width());
    updateGeometry();
}

QString RoomEvent::text() const
{
    return _text;
}

QString RoomEvent::targetRoomId() const
{
    if (_kind != Kind::callMoved || !_marker || !_marker->toRoomId)
        return {};
    return *_marker->toRoomId;
}

int RoomEvent::windowWidthNow() const
{
    if (_inputs.windowWidth)
        return *_inputs.windowWidth;
    return std::max(1, int(windowViewportWidth(this)));
}

int RoomEvent::relayout(int width)
{
    width = std::max(width, 1);
    if (width == _laidWidth)
        return _height;
    const int window = windowWidthNow();
    const bool card = _kind == Kind::formattedNotice;
    const int insetX = card ? room_event_detail::kCardInsetX : room_event_detail::kPillInsetX;
    const int insetY = card ? room_event_detail::kCardInsetY : room_event_detail::kPillInsetY;
    const int maxBox = std::min(width, int(window * RoomNoticePill::kMaxWidthShare));
    const int room = std::max(1, maxBox - 2 * insetX);
    _part->layout(room);
    const int contentWidth = std::clamp(_part->idealWidth(), 1, room);
    const QSize content = _part->layout(contentWidth);
    const QMargins margins = RoomNoticePill::marginOf(usesSheetAt(window), _inputs.opensRun, RoomNoticePill::kNoticeGap);
    const int boxWidth = contentWidth + 2 * insetX;
    _box = QRect((width - boxWidth) / 2, margins.top(), boxWidth, content.height() + 2 * insetY);
    _origin = _box.topLeft() + QPoint(insetX, insetY);
    _laidWidth = width;
    _height = margins.top() + _box.height() + margins.bottom();
    return _height;
}

int RoomEvent::heightForWidth(int width) const
{
    return const_cast<RoomEvent*>(this)->relayout(width);
}

QSize RoomEvent::sizeHint() const
{
    const int w = width() > 0 ? width() : 480;
    return {w, heightForWidth(w)};
}

void RoomEvent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout(width());
}

void RoomEvent::paintEvent(QPaintEvent*)
{
    relayout(width());
    QPainter painter(this);
    RoomNoticePill::paintBox(painter, _box, _tokens);
    _part->paint(painter, _origin);
}

QString RoomEvent::linkAt(QPoint point) const
{
    if (_kind != Kind::formattedNotice)
        return {};
    const QString key = _part->keyAt(point - _origin);
    if (key.isEmpty())
        return {};
    for (const MessageSpan& span : _part->spans())
        if (span.key == key)
            return room_event_detail::itemLinkOf(span.tap);
    return {};
}

void RoomEvent::mouseMoveEvent(QMouseEvent* event)
{
    if (_kind == Kind::formattedNotice)
        setCursor(linkAt(event->position().toPoint()).isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
    else if (_kind == Kind::notice)
        setCursor(_part->mouseMove(event->position().toPoint() - _origin).cursor);
    QWidget::mouseMoveEvent(event);
}

void RoomEvent::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    switch (_kind) {
    case Kind::notice:
        _part->mousePress(point - _origin, Qt::LeftButton);
        _part->mouseRelease(point - _origin, Qt::LeftButton);
        return;
    case Kind::formattedNotice: {
        const QString link = linkAt(point);
        if (!link.isEmpty())
            openLink(link);
        return;
    }
    case Kind::callMoved: {
        const QString roomId = targetRoomId();
        if (roomId.isEmpty() || !_box.contains(point))
            return;
        const Hooks& hooks = _inputs.hooks;
        const bool stored = hooks.storedRoomName && hooks.storedRoomName(roomId).has_value();
        if (stored && hooks.openBesideChat && hooks.openBesideChat(roomId))
            return;
        if (hooks.openChatRoom)
            hooks.openChatRoom(roomId);
        return;
    }
    }
}

void RoomEvent::openLink(const QString& link)
{
    const NoticeLink target = noticeLinkOf(link);
    const Hooks& hooks = _inputs.hooks;
    if (target.kind == NoticeLink::Kind::item) {
        if (hooks.openItem)
            hooks.openItem(target.feature, target.route);
        return;
    }
    const bool opened = hooks.openWeb ? hooks.openWeb(target.route) : openWebLink(target.route);
    if (opened)
        return;
    if (hooks.showSnackBar)
        hooks.showSnackBar(QStringLiteral("Could not open the link."));
    else
        sayIfNotOpened(this, false);
}

} // namespace tolvik

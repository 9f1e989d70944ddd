#include "screens/chat/views/room/pinned_message_bar.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/rooms/room_list_preview.h"
#include "providers/chat/holder/chat_notifier.h"
#include "providers/chat/sends/message_commands.h"
#include "providers/chat/rooms/open_room_views.h"
#include "providers/documents/documents_state.h"
#include "providers/documents/open_documents.h"
#include "providers/navigation/navigation_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/users/user_cache_notifier.h"
#include "widgets/chat/transcript/pinned_message_glyphs.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_notice.h"
#include "widgets/menus/anchored_menu.h"
#include "widgets/menus/app_menu_item.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tolvik {
namespace {

constexpr int kPinnedBarStrip = 4;
constexpr int kPinnedBarIconX = 16;
constexpr int kPinnedBarTextX = 48;
constexpr int kPinnedBarMenuBox = 32;
constexpr int kPinnedBarThumb = 28;

// The "+N" pill: a tap steps the bar.
class PinnedBarPill : public QWidget
{
public:
    PinnedBarPill(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("pinnedBarPill"));
        setCursor(Qt::PointingHandCursor);
    }
    void setText(const QString& text)
    {
        _text = text;
        const QFontMetricsF metrics(pillFont());
        setFixedSize(int(std::ceil(metrics.horizontalAdvance(_text))) + 16, 24);
        update();
    }
    QString text() const { return _text; }

protected:
    static QFont pillFont() { return AppleTypography::role(700, 12).toFont(); }
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor primary = tokens.color(ColorRole::Accent);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(primary, 0.12));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        p.setPen(primary);
        p.setFont(pillFont());
        p.drawText(rect(), Qt::AlignCenter, _text);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap)
            _onTap();
    }

private:
    std::function<void()> _onTap;
    QString _text;
};

QList<ChatMessage> pinnedBarMessages(StateContainer& state, const QString& roomId)
{
    if (roomId.isEmpty())
        return {};
    return pinnedMessagesOf(state.read(chatMessagesProvider).state().items, roomId);
}

} // namespace

PinnedMessageBar::PinnedMessageBar(StateContainer& state, QWidget* parent) : QWidget(parent), _state(state)
{
    setObjectName(QStringLiteral("pinnedMessageBar"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _pill = new PinnedBarPill([this] { cycleToNext(); }, this);
    QPointer<PinnedMessageBar> self(this);
    _menu = new AnchoredMenu(
        [](AnchoredMenuController& controller) -> QWidget* {
            auto* button = new AppIconButton(pinned_glyphs::kMenu, QString());
            button->setObjectName(QStringLiteral("pinnedBarMenu"));
            button->setShowTooltip(false);
            button->setIconSize(20);
            QObject::connect(button, &AppInteraction::tapped, button, [&controller] { controller.toggle(); });
            return button;
        },
        [self](AnchoredMenuController& controller) {
            QList<QWidget*> rows;
            if (!self)
                return rows;
            for (const QString& entry : self->menuEntries()) {
                const char32_t icon = entry == QLatin1String("Open document") ? pinned_glyphs::kDocument
                    : entry == QLatin1String("Unpin")                         ? pinned_glyphs::kPin
                                                                              : pinned_glyphs::kGoTo;
                auto* item = new AppMenuItem(entry, icon);
                item->setObjectName(QStringLiteral("pinnedBarMenu:") + entry);
                item->setFillWidth(true);
                item->setMinimumHeight(48);
                QObject::connect(item, &AppInteraction::tapped, item, [self, entry, &controller] {
                    controller.close();
                    if (self)
                        self->runMenuEntry(entry);
                });
                rows.append(item);
            }
            return rows;
        },
        AnchoredMenuOptions{MenuSide::bottom, MenuAlign::end, 200}, this);

    listen(_state.read(chatMessagesProvider), this, [this](const auto&) { refresh(); });
    listen(_state.read(navigationProvider), this, [this](const auto&) { refresh(); });
    listen(_state.read(activeDocumentProvider), this, [this](const auto&) { refresh(); });
    if (_state.contains(userCacheProvider))
        listen(_state.read(userCacheProvider), this, [this](const auto&) { update(); });
    refresh();
}

PinnedMessageBar::~PinnedMessageBar() = default;

void PinnedMessageBar::setInputs(PinnedMessageBarInputs inputs)
{
    _in = std::move(inputs);
    refresh();
}

std::optional<QString> PinnedMessageBar::shownDocumentId() const
{
    if (!_in.documentId || _in.documentId->isEmpty())
        return std::nullopt;
    if (_state.read(navigationProvider).state().activeFeature == QLatin1String("documents")) {
        const std::optional<Document> active = _state.read(activeDocumentProvider).state();
        if (active && active->id == *_in.documentId)
            return std::nullopt;
    }
    return _in.documentId;
}

QList<ChatMessage> PinnedMessageBar::pinnedMessages() const
{
    return _pins;
}

int PinnedMessageBar::total() const
{
    return int(pinnedMessages().size()) + (shownDocumentId() ? 1 : 0);
}

int PinnedMessageBar::shownIndex() const
{
    const int count = total();
    return count == 0 ? 0 : std::clamp(_index, 0, count - 1);
}

bool PinnedMessageBar::showsDocument() const
{
    return shownDocumentId() && shownIndex() == 0;
}

std::optional<ChatMessage> PinnedMessageBar::shownMessage() const
{
    const QList<ChatMessage> pins = pinnedMessages();
    const int at = shownIndex() - (shownDocumentId() ? 1 : 0);
    if (at < 0 || at >= pins.size())
        return std::nullopt;
    return pins[at];
}

QString PinnedMessageBar::documentTitle() const
{
    const std::optional<QString> id = shownDocumentId();
    // Only a list already loaded is read: the bar never starts a documents load.
    if (id && _state.contains(allDocumentsProvider)) {
        for (const Document& document : _state.read(allDocumentsProvider).state().allDocuments) {
            if (document.id == *id && !document.title.isEmpty())
                return document.title;
        }
    }
    return _in.documentName.isEmpty() ? QStringLiteral("Untitled") : _in.documentName;
}

QString PinnedMessageBar::labelText() const
{
    if (showsDocument())
        return QStringLiteral("Document");
    const std::optional<ChatMessage> message = shownMessage();
    if (!message)
        return {};
    if (message->pinnedBy && !message->pinnedBy->isEmpty() && _state.contains(userCacheProvider)) {
        if (const std::optional<User> user = _state.read(userCacheProvider).state().find(*message->pinnedBy))
            return QStringLiteral("Pinned by ") + user->displayName;
    }
    return QStringLiteral("Pinned message");
}

QString PinnedMessageBar::previewText() const
{
    if (showsDocument())
        return documentTitle();
    const std::optional<ChatMessage> message = shownMessage();
    return message ? pinnedMessagePreview(*message) : QString();
}

QString PinnedMessageBar::pillText() const
{
    const int count = total();
    return count > 1 ? QStringLiteral("+%1").arg(count - 1) : QString();
}

QStringList PinnedMessageBar::menuEntries() const
{
    if (total() == 0)
        return {};
    if (showsDocument())
        return {QStringLiteral("Open document")};
    return {QStringLiteral("Unpin"), QStringLiteral("Go to message")};
}

void PinnedMessageBar::cycleToNext()
{
    const int count = total();
    if (count <= 1)
        return;
    _index = (shownIndex() + 1) % count;
    refresh();
}

void PinnedMessageBar::activate()
{
    if (showsDocument()) {
        if (_in.onOpenLink)
            _in.onOpenLink(QStringLiteral("document:") + *shownDocumentId());
        return;
    }
    if (const std::optional<ChatMessage> message = shownMessage(); message && _in.onJumpToMessage)
        _in.onJumpToMessage(message->id);
}

void PinnedMessageBar::runMenuEntry(const QString& entry)
{
    if (entry == QLatin1String("Open document")) {
        if (showsDocument())
            activate();
        return;
    }
    const std::optional<ChatMessage> message = showsDocument() ? std::nullopt : shownMessage();
    if (!message)
        return;
    if (entry == QLatin1String("Go to message")) {
        if (_in.onJumpToMessage)
            _in.onJumpToMessage(message->id);
        return;
    }
    if (entry != QLatin1String("Unpin") || !_state.contains(chatProvider))
        return;
    QPointer<PinnedMessageBar> self(this);
    QPointer<ChatNotifier> holder(&ChatNotifier::of(_state));
    spawn(
        [](QPointer<PinnedMessageBar> bar, QPointer<ChatNotifier> chat, QString id) -> QCoro::Task<void> {
            if (!chat)
                co_return;
            const bool done = co_await chat->actions().messageCommands().unpinMessage(id);
            if (bar && bar->isVisible())
                bar->notify(done ? QStringLiteral("Message unpinned") : QStringLiteral("Unpin failed"),
                            kUnpinNoticeMs);
        }(self, holder, message->id),
        "unpin from the pinned bar");
}

void PinnedMessageBar::notify(const QString& text, int ms)
{
    showSnackNotice(this, _in.notice, text, ms);
}

void PinnedMessageBar::askForPinner()
{
    const std::optional<ChatMessage> message = showsDocument() ? std::nullopt : shownMessage();
    if (!message || !message->pinnedBy || message->pinnedBy->isEmpty() || !_state.contains(userCacheProvider))
        return;
    const QString pinner = *message->pinnedBy;
    UserCacheNotifier& cache = _state.read(userCacheProvider);
    if (_askedPinners.contains(pinner) || cache.hasTried(pinner) || cache.state().find(pinner))
        return;
    _askedPinners.append(pinner);
    QPointer<UserCacheNotifier> users(&cache);
    spawn(
        [](QPointer<UserCacheNotifier> c, QString id) -> QCoro::Task<void> {
            if (c)
                co_await c->getUserById(id);
        }(users, pinner),
        "pinner name");
}

void PinnedMessageBar::refresh()
{
    _pins = pinnedBarMessages(_state, _in.roomId);
    const int count = total();
    setVisible(count > 0);
    if (count == 0) {
        setFixedHeight(0);
        return;
    }
    setFixedHeight(kHeight);
    // An item that went away moves the bar to the last remaining one, after the frame.
    if (shownIndex() != _index)
        _clampLater.request();
    static_cast<PinnedBarPill*>(_pill)->setText(pillText());
    _pill->setVisible(count > 1);
    askForPinner();
    placeControls();
    update();
}

void PinnedMessageBar::placeControls()
{
    const int right = width() - 8;
    _menu->adjustSize();
    const QSize menuSize = _menu->sizeHint().isValid() ? _menu->sizeHint() : QSize(kPinnedBarMenuBox, kPinnedBarMenuBox);
    _menu->setGeometry(right - menuSize.width(), (kHeight - menuSize.height()) / 2, menuSize.width(), menuSize.height());
    _pill->move(_menu->x() - 8 - _pill->width(), (kHeight - _pill->height()) / 2);
}

QSize PinnedMessageBar::sizeHint() const
{
    return {240, total() > 0 ? kHeight : 0};
}

void PinnedMessageBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeControls();
}

void PinnedMessageBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
}

void PinnedMessageBar::paintEvent(QPaintEvent*)
{
    if (total() == 0)
        return;
    const AppTokens& tokens = currentTokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), tokens.color(ColorRole::RaisedSurface));
    p.fillRect(QRectF(0, height() - 1, width(), 1), withOpacity(tokens.color(ColorRole::Border), 0.15));
    const QColor primary = tokens.color(ColorRole::Accent);
    p.fillRect(QRectF(0, 0, kPinnedBarStrip, height()), primary);

    const bool document = showsDocument();
    const QRectF iconBox(kPinnedBarIconX, (height() - 20) / 2.0, 20, 20);
    paintAppGlyph(p, iconBox, document ? pinned_glyphs::kDocument : pinned_glyphs::kPin, 20, primary,
                  document ? 0 : 45);

    const double textRight = (_pill->isVisible() ? _pill->x() : _menu->x()) - 8;
    double x = kPinnedBarTextX;
    const QFont labelFont = AppleTypography::role(600, 10).toFont();
    const QFont previewFont = AppleTypography::role(400, 13).toFont();
    const QFontMetricsF labelMetrics(labelFont);
    const QFontMetricsF previewMetrics(previewFont);
    const std::optional<ChatMessage> message = document ? std::nullopt : shownMessage();
    const bool media = message
        && (message->messageType == MessageType::image || message->messageType == MessageType::audio
            || message->messageType == MessageType::video || message->messageType == MessageType::file);
    const double lineHeight = std::max<double>(previewMetrics.height(), media ? kPinnedBarThumb : 0);
    const double top = (height() - labelMetrics.height() - 2 - lineHeight) / 2;
    p.setFont(labelFont);
    p.setPen(primary);
    p.drawText(QRectF(x, top, std::max(0.0, textRight - x), labelMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               labelMetrics.elidedText(labelText(), Qt::ElideRight, std::max(0.0, textRight - x)));
    const double lineTop = top + labelMetrics.height() + 2;
    if (media) {
        const QRectF thumb(x, lineTop, kPinnedBarThumb, kPinnedBarThumb);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(primary, 0.10));
        p.drawRoundedRect(thumb, 4, 4);
        paintAppGlyph(p, thumb, pinned_glyphs::thumbFor(message->messageType), 16, primary);
        x += kPinnedBarThumb + 8;
    }
    p.setFont(previewFont);
    p.setPen(withOpacity(tokens.color(ColorRole::TextPrimary), 0.85));
    const double room = std::max(0.0, textRight - x);
    p.drawText(QRectF(x, lineTop, room, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
               previewMetrics.elidedText(previewText(), Qt::ElideRight, room));
}

} // namespace tolvik

#include "widgets/notifications/notification_tray.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/chat/agents/call_facts.h"
#include "models/notifications/notification_tray_rows.h"
#include "utils/async/spawn.h"
#include "utils/json/json_read.h"
#include "utils/logging/logging.h"
#include "utils/time/clock.h"
#include "widgets/common/keyed_list.h"
#include "widgets/common/overlay_host.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/controls/row_action_buttons.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/ui/controls/color_dot.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <stdexcept>
#include <string>

namespace tolvik {

namespace {

constexpr char32_t kTrayBellGlyph = 0xE059;       // bell
constexpr char32_t kTrayCloseGlyph = 0xE1B2;      // x
constexpr char32_t kTrayTaskGlyph = 0xE16A;       // check-square
constexpr char32_t kTrayTrashGlyph = 0xE18E;      // trash-2
constexpr char32_t kTrayRestoredGlyph = 0xE07C;   // check-circle

const QLoggingCategory& trayLog()
{
    return logCategory("notifications.tray");
}

QFont trayFont(double size, int weight = QFont::Normal, bool italic = false)
{
    QFont font = AppleTypography::role(AppleTypography::regular(), int(size)).toFont();
    font.setWeight(QFont::Weight(weight));
    font.setItalic(italic);
    return font;
}

ThemedLabel* trayLabel(const QString& text, std::function<QFont()> font, std::function<QColor()> color, QWidget* parent)
{
    auto* label = new ThemedLabel(text, std::move(font), std::move(color), parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QColor trayPrimaryText()
{
    return currentTokens().color(ColorRole::TextPrimary);
}

QColor trayMutedText()
{
    return currentTokens().color(ColorRole::TextSecondary);
}

// The round icon of a row: assignments in blue, everything else in orange.
class TrayRowIcon : public QWidget
{
public:
    TrayRowIcon(char32_t glyph, bool assignment, QWidget* parent) : QWidget(parent), _glyph(glyph), _assignment(assignment)
    {
        setFixedSize(32, 32);
        repaintOnThemeChange(this);
    }
    void set(char32_t glyph, bool assignment)
    {
        _glyph = glyph;
        _assignment = assignment;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        const QColor tint = _assignment ? tokens.color(ColorRole::Accent) : tokens.colors.warning;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(tint, 0.15));
        painter.drawEllipse(QRectF(rect()));
        paintAppGlyph(painter, QRectF(rect()), _glyph, 16, tint);
    }

private:
    char32_t _glyph;
    bool _assignment;
};

enum class TrayRestoreMode { none, button, restored };

// One inbox row of the panel.
class TrayRowWidget : public QWidget
{
public:
    TrayRowWidget(NotificationTray* tray, QWidget* parent) : QWidget(parent), _tray(tray)
    {
        // A list's viewport would lend its Base role, and the labels would draw in Text, not WindowText.
        setBackgroundRole(QPalette::Window);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        _dot = new ColorDot(8, QColor(), this);
        row->addWidget(_dot, 0, Qt::AlignTop);
        _icon = new TrayRowIcon(kTrayBellGlyph, false, this);
        row->addWidget(_icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        _title = trayLabel({}, [this] { return trayFont(13, _read ? QFont::Normal : QFont::Bold); },
                           [this] { return _read ? trayMutedText() : trayPrimaryText(); }, this);
        _title->setObjectName(QStringLiteral("tray-row-title"));
        // The texts take the row's width; the time keeps its own.
        _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(_title);
        _message = trayLabel({}, [] { return trayFont(12); }, trayMutedText, this);
        _message->setObjectName(QStringLiteral("tray-row-message"));
        _message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(_message);
        _actionHolder = new QHBoxLayout();
        _actionHolder->setContentsMargins(0, 4, 0, 0);
        // Never empty: an empty box would cap the texts' width at nothing.
        _actionHolder->addStretch(1);
        texts->addLayout(_actionHolder);
        // A row of one line keeps its title at the top, level with the time,
        // instead of centred beside the taller icon.
        texts->addStretch(1);
        row->addLayout(texts, 1);
        _time = trayLabel({}, [] { return trayFont(11); }, trayMutedText, this);
        _time->setObjectName(QStringLiteral("tray-row-time"));
        _time->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        row->addWidget(_time, 0, Qt::AlignTop);
    }

    void setRow(const Json& row, bool restored, Instant now)
    {
        _row = row;
        _read = tray_row::isRead(row);
        _dot->setColor(_read ? std::function<QColor()>() : [] { return currentTokens().color(ColorRole::Accent); });
        const bool trash = TrashNotification::fromRow(row).has_value();
        const bool assignment = tray_row::type(row) == QLatin1String("task_assigned");
        _icon->set(assignment ? kTrayTaskGlyph : trash ? kTrayTrashGlyph : kTrayBellGlyph, assignment);
        _fullTitle = tray_row::title(row);
        _fullMessage = tray_row::message(row);
        _message->setVisible(!_fullMessage.isEmpty());
        elide();
        _time->setText(traySinceText(row.value("created_at", Json()), now));
        // Restyles the title for the read state.
        _title->setColorSource([this] { return _read ? trayMutedText() : trayPrimaryText(); });
        _title->setFont(trayFont(13, _read ? QFont::Normal : QFont::Bold));
        elide();

        const bool restorable = trash || RestoreCall::fromRow(row).has_value();
        const TrayRestoreMode mode = !restorable ? TrayRestoreMode::none
                                     : restored  ? TrayRestoreMode::restored
                                                 : TrayRestoreMode::button;
        if (mode == _mode)
            return;
        _mode = mode;
        if (_action) {
            _action->hide();
            _action->deleteLater();
            _action = nullptr;
        }
        if (mode == TrayRestoreMode::button) {
            QPointer<NotificationTray> tray = _tray;
            auto* button = new RestoreButton([tray, this]() -> QCoro::Task<void> {
                if (tray)
                    co_await tray->restoreFromNotification(_row);
            }, this);
            button->setObjectName(QStringLiteral("tray-row-restore"));
            _action = button;
        } else if (mode == TrayRestoreMode::restored) {
            auto* done = new QWidget(this);
            done->setObjectName(QStringLiteral("tray-row-restored"));
            auto* line = new QHBoxLayout(done);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(4);
            auto* mark = new QWidget(done);
            mark->setFixedSize(14, 14);
            mark->installEventFilter(this);
            _restoredMark = mark;
            line->addWidget(mark);
            line->addWidget(trayLabel(QStringLiteral("Restored"), [] { return trayFont(12, QFont::DemiBold); },
                                      [] { return currentTokens().colors.success; }, done));
            _action = done;
        }
        if (_action)
            _actionHolder->insertWidget(0, _action, 0, Qt::AlignLeft);
    }

    const Json& row() const { return _row; }
    void setTime(Instant now) { _time->setText(traySinceText(_row.value("created_at", Json()), now)); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        elide();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == _restoredMark && event->type() == QEvent::Paint) {
            QPainter painter(_restoredMark);
            paintAppGlyph(painter, QRectF(_restoredMark->rect()), kTrayRestoredGlyph, 13, currentTokens().colors.success);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        _pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const bool tap = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
        _pressed = false;
        event->accept();
        if (tap && _tray)
            spawn(_tray->onNotificationTap(_row), "opening a notification");
    }

private:
    // One line each, cut to the width the row gives them.
    void elide()
    {
        const int width = std::max(60, _title->width());
        _title->setText(_title->fontMetrics().elidedText(_fullTitle, Qt::ElideRight, width));
        _message->setText(_message->fontMetrics().elidedText(_fullMessage, Qt::ElideRight, std::max(60, _message->width())));
    }

    QPointer<NotificationTray> _tray;
    Json _row;
    QString _fullTitle;
    QString _fullMessage;
    bool _read = false;
    bool _pressed = false;
    TrayRestoreMode _mode = TrayRestoreMode::none;
    ColorDot* _dot;
    TrayRowIcon* _icon;
    ThemedLabel* _title;
    ThemedLabel* _message;
    ThemedLabel* _time;
    QHBoxLayout* _actionHolder;
    QWidget* _action = nullptr;
    QWidget* _restoredMark = nullptr;
};

// One pending invitation: the team, the role, the time, the message, and the answers.
class TrayInviteWidget : public QWidget
{
public:
    TrayInviteWidget(NotificationTray* tray, QWidget* parent) : QWidget(parent), _tray(tray)
    {
        setBackgroundRole(QPalette::Window); // as TrayRowWidget
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 10, 12, 10);
        column->setSpacing(4);
        auto* top = new QHBoxLayout();
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        _team = trayLabel({}, [] { return trayFont(13, QFont::DemiBold); }, trayPrimaryText, this);
        _team->setObjectName(QStringLiteral("tray-invite-team"));
        _team->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(_team);
        _role = trayLabel({}, [] { return trayFont(12); }, trayMutedText, this);
        _role->setObjectName(QStringLiteral("tray-invite-role"));
        texts->addWidget(_role);
        top->addLayout(texts, 1);
        _time = trayLabel({}, [] { return trayFont(11); }, trayMutedText, this);
        _time->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        top->addWidget(_time, 0, Qt::AlignTop);
        column->addLayout(top);
        _message = trayLabel({}, [] { return trayFont(12, QFont::Normal, true); }, trayMutedText, this);
        _message->setObjectName(QStringLiteral("tray-invite-message"));
        _message->setWordWrap(true);
        column->addWidget(_message);
        auto* buttons = new QHBoxLayout();
        buttons->addStretch(1);
        _decline = new AppButton(QStringLiteral("Decline"), this);
        _decline->setObjectName(QStringLiteral("tray-invite-decline"));
        _decline->setVariant(AppButtonVariant::outline);
        _decline->setSize(AppButtonSize::sm);
        _accept = new AppButton(QStringLiteral("Accept"), this);
        _accept->setObjectName(QStringLiteral("tray-invite-accept"));
        _accept->setSize(AppButtonSize::sm);
        buttons->addWidget(_decline);
        buttons->addWidget(_accept);
        column->addLayout(buttons);
        connect(_accept, &AppButton::tapped, this, [this] { answer(true); });
        connect(_decline, &AppButton::tapped, this, [this] { answer(false); });
    }

    void setInvite(const Json& invite, bool busy, Instant now)
    {
        _invite = invite;
        _id = JsonRead::text(invite, "id").value_or(QString());
        const int width = NotificationTray::kPanelWidth - 90;
        const QString team = QStringLiteral("Invited to ") + JsonRead::text(invite, "team_name").value_or(QStringLiteral("Unknown Team"));
        _team->setText(_team->fontMetrics().elidedText(team, Qt::ElideRight, width));
        _role->setText(QStringLiteral("as ") + JsonRead::text(invite, "role").value_or(QStringLiteral("member")));
        _time->setText(traySinceText(invite.value("created_at", Json()), now));
        const QString message = JsonRead::text(invite, "message").value_or(QString());
        // At most two lines.
        const QFontMetrics metrics(_message->font());
        _message->setText(message);
        _message->setMaximumHeight(metrics.lineSpacing() * 2 + 2);
        _message->setVisible(!message.isEmpty());
        _accept->setInteractionEnabled(!busy);
        _decline->setInteractionEnabled(!busy);
        _accept->setLoading(busy);
    }
    void setTime(Instant now) { _time->setText(traySinceText(_invite.value("created_at", Json()), now)); }

private:
    void answer(bool accept)
    {
        if (_tray && !_id.isEmpty() && !_tray->isInviteBusy(_id))
            spawn(_tray->answerInvite(_id, accept), accept ? "accepting an invitation" : "declining an invitation");
    }

    QPointer<NotificationTray> _tray;
    Json _invite;
    QString _id;
    ThemedLabel* _team;
    ThemedLabel* _role;
    ThemedLabel* _time;
    ThemedLabel* _message;
    AppButton* _accept;
    AppButton* _decline;
};

} // namespace

// --- NotificationTray ---

NotificationTray::NotificationTray(NotificationTrayOptions options, QWidget* parent)
    : QWidget(parent), _options(std::move(options))
{
    setObjectName(QStringLiteral("notification-tray"));
    setToolTip(QStringLiteral("Notifications"));
    setAccessibleName(QStringLiteral("Notifications"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
    repaintOnThemeChange(this);

    // Everything the tray does goes through what its screen gave it.
    const auto required = [](bool given, const char* what) {
        if (!given)
            throw std::invalid_argument(std::string("the notification tray needs its ") + what);
    };
    required(bool(_options.inbox), "inbox");
    required(bool(_options.invites), "invitations");
    required(bool(_options.onOpenRequest), "open requests");
    required(bool(_options.acceptInvite) && bool(_options.declineInvite) && bool(_options.afterInviteAnswer),
             "invitation answers");
    required(bool(_options.openTarget) && bool(_options.openRoom) && bool(_options.roomMessages), "openers");
    required(bool(_options.restoreTask) && bool(_options.restoreDocument) && bool(_options.restoreTerminal),
             "restores");

    // The invitations count towards the badge and fill the panel's top.
    QPointer<NotificationTray> self(this);
    _removeInvitesListener = _options.invites.onChange([self] {
        if (self)
            self->notifyChanged();
    });

    _removeOpenRequests = _options.onOpenRequest([self] {
        if (self)
            self->onDeepLinkOpen();
    });
    // The account's inbox and connection, when its screen gave them (signed out there are none).
    if (_options.onInboxEvent) {
        _removeInboxEvents = _options.onInboxEvent([self] {
            if (self)
                spawn(self->loadNotifications(), "reloading the notifications");
        });
    }
    if (_options.onReconnect) {
        _removeReconnect = _options.onReconnect([self] {
            if (self)
                spawn(self->loadNotifications(), "reloading the notifications after a reconnect");
        });
    }
    spawn(loadNotifications(), "loading the notifications");
}

NotificationTray::~NotificationTray()
{
    for (const std::function<void()>& remove :
         {_removeReconnect, _removeInboxEvents, _removeOpenRequests, _removeInvitesListener}) {
        if (remove)
            remove();
    }
    delete _panel.data();
}

QSize NotificationTray::sizeHint() const
{
    return QSize(36, 36);
}

int NotificationTray::unreadCount() const
{
    return tray_row::unreadCount(_rows);
}

QList<Json> NotificationTray::invitations() const
{
    return _options.invites.current();
}

int NotificationTray::badgeCount() const
{
    return unreadCount() + int(_options.invites.current().size());
}

QString NotificationTray::badgeText() const
{
    const int count = badgeCount();
    if (count <= 0)
        return {};
    return count >= 10 ? QStringLiteral("9+") : QString::number(count);
}

bool NotificationTray::isPanelShown() const
{
    return _panel && _panel->isVisible();
}

void NotificationTray::notifyChanged()
{
    update();
    if (_panel) {
        _panel->refresh();
        if (_panel->isVisible())
            placePanel();
    }
    Q_EMIT changed();
}

void NotificationTray::press()
{
    if (isPanelShown()) {
        hidePanel();
        return;
    }
    spawn(loadNotifications(), "loading the notifications");
    showPanel();
}

void NotificationTray::onDeepLinkOpen()
{
    if (!isPanelShown())
        showPanel();
}

void NotificationTray::showPanel()
{
    OverlayHost* host = OverlayHost::forWidget(this);
    if (!host)
        return;
    if (!_panel) {
        _panel = new NotificationTrayPanel(this);
        OverlayOptions options;
        options.blocksInput = true;
        host->addOverlay(_panel, OverlayLayer::Panels, options);
        connect(_panel, &NotificationTrayPanel::preferredHeightChanged, this, [this] {
            if (isPanelShown())
                placePanel();
        });
        QPointer<NotificationTray> self(this);
        connect(host, &OverlayHost::backgroundPressed, _panel, [self](OverlayLayer layer) {
            if (self && layer == OverlayLayer::Panels)
                self->hidePanel();
        });
    }
    _panel->refresh();
    _panel->show();
    placePanel();
    _panel->raise();
}

void NotificationTray::hidePanel()
{
    if (_panel)
        _panel->hide();
}

void NotificationTray::placePanel()
{
    if (!_panel || !_panel->parentWidget())
        return;
    QWidget* layer = _panel->parentWidget();
    const QPoint corner = layer->mapFromGlobal(mapToGlobal(QPoint(width(), height())));
    const int height = std::min(kPanelMaxHeight, _panel->preferredHeight());
    const int x = std::max(8, corner.x() - kPanelWidth);
    _panel->setGeometry(x, corner.y() + kPanelGap, kPanelWidth, height);
}

void NotificationTray::showSnack(const QString& text)
{
    if (SnackBarHost* snacks = SnackBarHost::forWidget(this)) {
        SnackBarRequest request;
        request.text = text;
        request.durationMs = 4000;
        snacks->show(request);
    }
}

QCoro::Task<void> NotificationTray::loadNotifications()
{
    // A load started while another runs is dropped: the next trigger picks up what it missed.
    if (_loading)
        co_return;
    QPointer<NotificationTray> self(this);
    _loading = true;
    notifyChanged();
    std::optional<TaskInbox> inbox;
    try {
        inbox = co_await _options.inbox.fetch();
    } catch (...) {
        logCaughtFailure(trayLog(), "loading the notifications");
    }
    if (!self)
        co_return;
    if (inbox)
        _rows = inbox->rows;
    _loading = false;
    notifyChanged();
    if (isPanelShown())
        placePanel();
}

QCoro::Task<void> NotificationTray::markAsRead(QString rowId)
{
    QPointer<NotificationTray> self(this);
    for (Json& row : _rows) {
        if (tray_row::id(row) == rowId) {
            row = tray_row::markedRead(row);
            break;
        }
    }
    notifyChanged();
    const bool confirmed = co_await _options.inbox.markAsRead(rowId);
    if (!confirmed && self)
        co_await self->loadNotifications();
}

QCoro::Task<void> NotificationTray::markAllAsRead()
{
    QPointer<NotificationTray> self(this);
    if (unreadCount() == 0)
        co_return;
    for (Json& row : _rows)
        row = tray_row::markedRead(row);
    notifyChanged();
    const bool confirmed = co_await _options.inbox.markAllAsRead();
    if (!confirmed && self)
        co_await self->loadNotifications();
}

QCoro::Task<void> NotificationTray::onNotificationTap(Json row)
{
    QPointer<NotificationTray> self(this);
    if (!tray_row::isRead(row))
        spawn(markAsRead(tray_row::id(row)), "marking a notification read");
    const NotificationTarget target = NotificationTarget::fromData(row);
    if (!target.targetType || *target.targetType == QLatin1String("invite"))
        co_return;
    hidePanel();
    if (tray_row::type(row) == QLatin1String("call_speakers_unnamed") && *target.targetType == QLatin1String("room")
        && target.targetId) {
        co_await openCallToName(*target.targetId);
        co_return;
    }
    co_await _options.openTarget(target);
}

QCoro::Task<void> NotificationTray::openCallToName(QString roomId)
{
    QPointer<QWidget> root(window());
    co_await _options.openRoom(roomId);
    if (!root)
        co_return;
    const std::optional<ChatMessage> call = callRowToName(_options.roomMessages(roomId));
    if (call && root && _options.pushCallTranscript)
        _options.pushCallTranscript(root, *call);
}

QCoro::Task<void> NotificationTray::restoreFromNotification(Json row)
{
    QPointer<NotificationTray> self(this);
    const std::optional<TrashNotification> trash = TrashNotification::fromRow(row);
    if (!trash) {
        co_await runRestoreCall(row);
        co_return;
    }
    bool restored = false;
    switch (trash->kind) {
    case TrashedItemKind::task:
        restored = co_await _options.restoreTask(trash->id);
        break;
    case TrashedItemKind::document:
        restored = co_await _options.restoreDocument(trash->id);
        break;
    case TrashedItemKind::terminal:
        restored = co_await restoreTerminal(trash->taskId, trash->id);
        break;
    }
    if (!self)
        co_return;
    if (restored) {
        // The task store announces its own "Task restored".
        if (trash->kind != TrashedItemKind::task)
            self->showSnack(QStringLiteral("Restored"));
        co_await self->dismissRestored(row);
    } else if (trash->kind == TrashedItemKind::document) {
        self->showSnack(QStringLiteral("Could not restore document"));
    }
}

QCoro::Task<bool> NotificationTray::restoreTerminal(QString taskId, QString runId)
{
    QPointer<NotificationTray> self(this);
    const std::optional<QString> failure = co_await _options.restoreTerminal(taskId, runId);
    if (failure && self)
        self->showSnack(*failure);
    co_return !failure;
}

QCoro::Task<void> NotificationTray::runRestoreCall(Json row)
{
    QPointer<NotificationTray> self(this);
    const std::optional<RestoreCall> call = RestoreCall::fromRow(row);
    if (!call)
        co_return;
    const bool done = co_await _options.inbox.runRestore(*call);
    if (!self)
        co_return;
    if (done) {
        self->showSnack(QStringLiteral("Restored"));
        co_await self->dismissRestored(row);
    } else {
        self->showSnack(QStringLiteral("Could not restore. Try again."));
    }
}

QCoro::Task<void> NotificationTray::dismissRestored(Json row)
{
    QPointer<NotificationTray> self(this);
    const QString id = tray_row::id(row);
    _restored.insert(id);
    notifyChanged();
    const bool deleted = co_await _options.inbox.remove(id);
    if (!self)
        co_return;
    if (deleted) {
        self->_rows.erase(std::remove_if(self->_rows.begin(), self->_rows.end(),
                                         [&id](const Json& r) { return tray_row::id(r) == id; }),
                          self->_rows.end());
        self->notifyChanged();
    } else if (!tray_row::isRead(row)) {
        co_await self->markAsRead(id);
    }
}

QCoro::Task<void> NotificationTray::answerInvite(QString inviteId, bool accept)
{
    QPointer<NotificationTray> self(this);
    _busyInvites.insert(inviteId);
    notifyChanged();
    try {
        if (accept)
            co_await _options.acceptInvite(inviteId);
        else
            co_await _options.declineInvite(inviteId);
        if (self && self->_options.afterInviteAnswer)
            self->_options.afterInviteAnswer();
    } catch (...) {
        if (self) {
            self->_busyInvites.remove(inviteId);
            self->notifyChanged();
        }
        throw;
    }
    if (self) {
        self->_busyInvites.remove(inviteId);
        self->notifyChanged();
    }
}

void NotificationTray::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isPanelShown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.ink(InkStep::ink08));
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), tokens.radii.medium, tokens.radii.medium);
    }
    paintAppGlyph(painter, QRectF(rect()), kTrayBellGlyph, 18, tokens.color(ColorRole::TextPrimary));
    const QString badge = badgeText();
    if (badge.isEmpty())
        return;
    QFont font = trayFont(8, QFont::Bold);
    painter.setFont(font);
    const int textWidth = painter.fontMetrics().horizontalAdvance(badge);
    const double h = 16;
    const double w = std::max(h, textWidth + 8.0);
    const QRectF pill(width() - w - 1, 1, w, h);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens.colors.destructive);
    painter.drawRoundedRect(pill, h / 2, h / 2);
    painter.setPen(QColor(Qt::white));
    painter.drawText(pill, Qt::AlignCenter, badge);
}

void NotificationTray::mousePressEvent(QMouseEvent* event)
{
    _pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void NotificationTray::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tap = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    event->accept();
    if (tap)
        press();
}

// --- NotificationTrayPanel ---

namespace {

const QString kTrayInviteKeyPrefix = QStringLiteral("invite:");
const QString kTrayRowKeyPrefix = QStringLiteral("row:");
const QString kTrayDividerKey = QStringLiteral("\x01divider");
const QString kTrayEndKey = QStringLiteral("\x01end");
constexpr int kTrayEndGap = 4;

// What decides a row's height: a message line, a restore action.
int trayRowShape(const Json& row)
{
    const bool message = !tray_row::message(row).isEmpty();
    const bool restorable = TrashNotification::fromRow(row).has_value() || RestoreCall::fromRow(row).has_value();
    return (message ? 1 : 0) | (restorable ? 2 : 0);
}

} // namespace

class NotificationTrayPanel::Rows final : public KeyedListDelegate
{
public:
    explicit Rows(NotificationTrayPanel& owner) : _owner(owner) {}

    QString rowKind(const QString& key) const override
    {
        if (key.startsWith(kTrayRowKeyPrefix))
            return QStringLiteral("row");
        if (key.startsWith(kTrayInviteKeyPrefix))
            return QStringLiteral("invite");
        return key;
    }

    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        if (kind == QLatin1String("row"))
            return new TrayRowWidget(_owner._tray, parent);
        if (kind == QLatin1String("invite"))
            return new TrayInviteWidget(_owner._tray, parent);
        auto* plain = new QWidget(parent);
        if (kind == kTrayDividerKey) {
            plain->setObjectName(QStringLiteral("tray-divider"));
            plain->installEventFilter(&_owner);
        }
        return plain;
    }

    void bindRow(QWidget* widget, const QString& key) override
    {
        const Instant now = Clock::instance().now();
        if (key.startsWith(kTrayRowKeyPrefix)) {
            const QString id = key.mid(kTrayRowKeyPrefix.size());
            const qsizetype at = _owner._rowAt.value(id, -1);
            if (at < 0)
                return;
            auto* row = static_cast<TrayRowWidget*>(widget);
            row->setObjectName(QStringLiteral("tray-row-") + id);
            row->setRow(_owner._shownRows.at(at), _owner._shownRestored.contains(id), now);
        } else if (key.startsWith(kTrayInviteKeyPrefix)) {
            const QString id = key.mid(kTrayInviteKeyPrefix.size());
            const qsizetype at = _owner._inviteAt.value(id, -1);
            if (at < 0)
                return;
            auto* invite = static_cast<TrayInviteWidget*>(widget);
            invite->setObjectName(QStringLiteral("tray-invite-") + id);
            invite->setInvite(_owner._shownInvites.at(at), _owner._shownBusy.contains(id), now);
        }
    }

    int measureRow(QWidget* row, const QString& key, int width) const override
    {
        if (key == kTrayDividerKey)
            return 1;
        if (key == kTrayEndKey)
            return kTrayEndGap;
        const int height = KeyedListDelegate::measureRow(row, key, width);
        if (key.startsWith(kTrayRowKeyPrefix)) {
            const qsizetype at = _owner._rowAt.value(key.mid(kTrayRowKeyPrefix.size()), -1);
            if (at >= 0)
                _shapeHeights.insert(trayRowShape(_owner._shownRows.at(at)), height);
        }
        return height;
    }

    // Rows of one shape are as high as each other: the first measured stands for the rest.
    int estimateHeight(const QString& key, int) const override
    {
        if (key == kTrayDividerKey)
            return 1;
        if (key == kTrayEndKey)
            return kTrayEndGap;
        if (key.startsWith(kTrayInviteKeyPrefix))
            return 120;
        const qsizetype at = _owner._rowAt.value(key.mid(kTrayRowKeyPrefix.size()), -1);
        const int shape = at >= 0 ? trayRowShape(_owner._shownRows.at(at)) : 0;
        if (const auto known = _shapeHeights.constFind(shape); known != _shapeHeights.constEnd())
            return *known;
        return 56 + ((shape & 1) ? 18 : 0) + ((shape & 2) ? 36 : 0);
    }

private:
    NotificationTrayPanel& _owner;
    mutable QHash<int, int> _shapeHeights;
};


NotificationTrayPanel::NotificationTrayPanel(NotificationTray* tray, QWidget* parent) : QWidget(parent), _tray(tray)
{
    setObjectName(QStringLiteral("notification-tray-panel"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    _header = header;
    auto* head = new QHBoxLayout(header);
    head->setContentsMargins(14, 10, 8, 10);
    head->setSpacing(8);
    head->addWidget(trayLabel(QStringLiteral("Notifications"), [] { return trayFont(14, QFont::Bold); }, trayPrimaryText,
                              header));
    _pill = trayLabel({}, [] { return trayFont(10, QFont::Bold); }, [] { return currentTokens().color(ColorRole::OnAccent); },
                      header);
    _pill->setObjectName(QStringLiteral("tray-unread-pill"));
    _pill->setAlignment(Qt::AlignCenter);
    _pill->setMinimumWidth(20);
    _pill->setFixedHeight(18);
    _pill->setContentsMargins(6, 0, 6, 0);
    _pill->installEventFilter(this);
    head->addWidget(_pill, 0, Qt::AlignVCenter);
    head->addStretch(1);
    _markAll = new AppButton(QStringLiteral("Mark all read"), header);
    _markAll->setObjectName(QStringLiteral("tray-mark-all-read"));
    _markAll->setVariant(AppButtonVariant::link);
    _markAll->setSize(AppButtonSize::xs);
    head->addWidget(_markAll);
    auto* close = new AppButton(QString(), header);
    close->setObjectName(QStringLiteral("tray-close"));
    close->setVariant(AppButtonVariant::ghost);
    close->setSize(AppButtonSize::iconSm);
    close->setIcon(kTrayCloseGlyph);
    close->setTooltip(QStringLiteral("Close"));
    head->addWidget(close);
    column->addWidget(header);
    connect(_markAll, &AppButton::tapped, this, [this] {
        if (_tray)
            spawn(_tray->markAllAsRead(), "marking every notification read");
    });
    connect(close, &AppButton::tapped, this, [this] {
        if (_tray)
            _tray->hidePanel();
    });

    auto* spinner = new AppSpinner(AppSpinnerSize::sm, this);
    spinner->setObjectName(QStringLiteral("tray-loading"));
    _spinner = spinner;
    column->addWidget(_spinner, 0, Qt::AlignCenter);
    _empty = trayLabel(QStringLiteral("All clear — no notifications"), [] { return trayFont(13); }, trayMutedText, this);
    _empty->setObjectName(QStringLiteral("tray-empty"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setContentsMargins(0, 24, 0, 24);
    column->addWidget(_empty);

    _list = new KeyedList(this);
    _list->setObjectName(QStringLiteral("tray-list"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The panel paints its own rounded surface under the rows.
    _list->viewport()->setAutoFillBackground(false);
    _list->setDelegate(std::make_unique<Rows>(*this));
    connect(_list, &KeyedList::contentHeightChanged, this, &NotificationTrayPanel::preferredHeightChanged);
    column->addWidget(_list, 1);
    repaintOnThemeChange(this);
}

NotificationTrayPanel::~NotificationTrayPanel() = default;

void NotificationTrayPanel::refresh()
{
    if (!_tray)
        return;
    const Instant now = Clock::instance().now();
    const QList<Json>& rows = _tray->rows();
    const QList<Json> invites = _tray->invitations();
    const int unread = _tray->unreadCount();
    _pill->setText(QString::number(unread));
    _pill->setVisible(unread > 0);
    _markAll->setVisible(unread > 0);
    _spinner->setVisible(_tray->isLoading() && rows.isEmpty());
    _empty->setVisible(!_spinner->isVisible() && rows.isEmpty() && invites.isEmpty());
    _list->setVisible(!rows.isEmpty() || !invites.isEmpty());

    // Keys in order; rows whose values changed are bound again, the others keep their widgets.
    QStringList keys;
    keys.reserve(invites.size() + rows.size() + 2);
    QStringList changed;
    QHash<QString, qsizetype> inviteAt;
    QSet<QString> busy;
    for (qsizetype i = 0; i < invites.size(); ++i) {
        const QString id = JsonRead::text(invites.at(i), "id").value_or(QString());
        if (inviteAt.contains(id))
            continue;
        inviteAt.insert(id, i);
        const bool isBusy = _tray->isInviteBusy(id);
        if (isBusy)
            busy.insert(id);
        const qsizetype before = _inviteAt.value(id, -1);
        if (before >= 0 && (_shownInvites.at(before) != invites.at(i) || _shownBusy.contains(id) != isBusy))
            changed << kTrayInviteKeyPrefix + id;
        keys << kTrayInviteKeyPrefix + id;
    }
    if (!invites.isEmpty() && !rows.isEmpty())
        keys << kTrayDividerKey;
    QHash<QString, qsizetype> rowAt;
    QSet<QString> restored;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString id = tray_row::id(rows.at(i));
        if (rowAt.contains(id))
            continue;
        rowAt.insert(id, i);
        const bool isRestored = _tray->restoredIds().contains(id);
        if (isRestored)
            restored.insert(id);
        const qsizetype before = _rowAt.value(id, -1);
        if (before >= 0 && (_shownRows.at(before) != rows.at(i) || _shownRestored.contains(id) != isRestored))
            changed << kTrayRowKeyPrefix + id;
        keys << kTrayRowKeyPrefix + id;
    }
    keys << kTrayEndKey;
    _shownRows = rows;
    _rowAt = std::move(rowAt);
    _shownRestored = std::move(restored);
    _shownInvites = invites;
    _inviteAt = std::move(inviteAt);
    _shownBusy = std::move(busy);
    _list->setKeys(keys);
    if (!changed.isEmpty())
        _list->keysChanged(changed);
    // The times on screen follow the clock without binding their rows again.
    for (const QString& key : _list->liveKeys()) {
        QWidget* widget = _list->rowForKey(key);
        if (key.startsWith(kTrayRowKeyPrefix))
            static_cast<TrayRowWidget*>(widget)->setTime(now);
        else if (key.startsWith(kTrayInviteKeyPrefix))
            static_cast<TrayInviteWidget*>(widget)->setTime(now);
    }
}

QWidget* NotificationTrayPanel::rowWidget(const QString& rowId) const
{
    return _list->rowForKey(kTrayRowKeyPrefix + rowId);
}

QWidget* NotificationTrayPanel::inviteWidget(const QString& inviteId) const
{
    return _list->rowForKey(kTrayInviteKeyPrefix + inviteId);
}

void NotificationTrayPanel::scrollToRow(const QString& rowId)
{
    _list->scrollToKey(kTrayRowKeyPrefix + rowId);
}

int NotificationTrayPanel::preferredHeight() const
{
    int height = _header->sizeHint().height();
    if (!_spinner->isHidden())
        height += _spinner->sizeHint().height() + 24;
    if (!_empty->isHidden())
        height += _empty->sizeHint().height();
    if (!_list->isHidden())
        height += int(std::min<qint64>(_list->contentHeight(), NotificationTray::kPanelMaxHeight)) + 2;
    return height;
}

bool NotificationTrayPanel::eventFilter(QObject* watched, QEvent* event)
{
    const bool divider = watched->objectName() == QLatin1String("tray-divider");
    if (event->type() == QEvent::Paint && (watched == _pill || divider)) {
        auto* widget = static_cast<QWidget*>(watched);
        QPainter painter(widget);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        if (divider) {
            painter.fillRect(widget->rect(), currentTokens().color(ColorRole::Border));
            return true;
        }
        const QRectF box(widget->rect());
        painter.setBrush(currentTokens().color(ColorRole::Accent));
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.end();
        return false; // the label draws its number over the pill
    }
    return QWidget::eventFilter(watched, event);
}

void NotificationTrayPanel::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens.radii.large, tokens.radii.large);
    painter.fillPath(path, tokens.colors.modalBackground);
    painter.setPen(QPen(tokens.color(ColorRole::Border), 1));
    painter.drawPath(path);
}

void NotificationTrayPanel::mousePressEvent(QMouseEvent* event)
{
    // Taps inside the panel stay inside.
    event->accept();
}

} // namespace tolvik

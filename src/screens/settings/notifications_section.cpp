#include "screens/settings/notifications_section.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "models/notifications/notification_settings.h"
#include "providers/notifications/notification_settings_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "utils/async/spawn.h"
#include "utils/json/json.h"
#include "utils/logging/logging.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/panels/panel_route.h"
#include "widgets/pickers/time_of_day_picker.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/settings/settings_row.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimeZone>
#include <QVBoxLayout>

#include <any>
#include <memory>

namespace tolvik {

namespace {

constexpr char32_t kNotifSectionCheckGlyph = 0xE06C;   // check
constexpr char32_t kNotifSectionChevronGlyph = 0xE06D; // chevron-down
constexpr char32_t kNotifSectionBellGlyph = 0xE059;    // bell
constexpr char32_t kNotifSectionMessageGlyph = 0xE116; // message-circle

const QLoggingCategory& notifSectionLog()
{
    return logCategory("settings.notifications");
}

// The painted box of a check row.
class NotifSectionCheckBox : public QWidget
{
public:
    explicit NotifSectionCheckBox(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(22, 22);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        repaintOnThemeChange(this);
    }
    void setChecked(bool checked)
    {
        if (checked == _checked)
            return;
        _checked = checked;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath path;
        path.addRoundedRect(box, 4, 4);
        if (_checked) {
            painter.fillPath(path, tokens.color(ColorRole::Accent));
            paintAppGlyph(painter, box, kNotifSectionCheckGlyph, 14, tokens.color(ColorRole::OnAccent));
        } else {
            painter.setPen(QPen(tokens.ink(InkStep::ink40), 1.5));
            painter.drawPath(path);
        }
    }

private:
    bool _checked = false;
};

QWidget* notifSectionHeader(const QString& title, const QString& subtitle, QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(2);
    auto* titleText = new SettingsText(title, SettingsText::Role::body, {}, header);
    titleText->setWeight(QFont::Bold);
    layout->addWidget(titleText);
    if (!subtitle.isEmpty()) {
        auto* sub = new SettingsText(subtitle, SettingsText::Role::caption, {}, header);
        sub->setWordWrap(true);
        layout->addWidget(sub);
    }
    return header;
}

QString notifSectionPadded(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

std::optional<QString> notifSectionSystemZone()
{
    try {
        const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
        if (!zone.isEmpty())
            return zone;
    } catch (...) {
        logCaughtFailure(notifSectionLog(), "reading the local time zone");
    }
    return std::nullopt;
}

} // namespace

const QList<NotificationDropOption>& notificationMessageLevelOptions()
{
    static const QList<NotificationDropOption> options{
        {QStringLiteral("all"), QStringLiteral("Everything"), {}},
        {QStringLiteral("mentions"), QStringLiteral("Mentions only"),
         QStringLiteral("Only when @mentioned — @you, @everyone, @here")},
        {QStringLiteral("none"), QStringLiteral("Nothing"), {}},
    };
    return options;
}

const QList<NotificationDropOption>& notificationPreviewOptions()
{
    static const QList<NotificationDropOption> options{
        {QStringLiteral("show"), QStringLiteral("Show sender and message"), {}},
        {QStringLiteral("hide_content"), QStringLiteral("Show sender only"), {}},
        {QStringLiteral("hide_sender"), QStringLiteral("Show message only"), {}},
        {QStringLiteral("hide_all"), QStringLiteral("Show nothing"), {}},
    };
    return options;
}

const NotificationDropOption& notificationDropOptionFor(const QList<NotificationDropOption>& options, const QString& value)
{
    for (const NotificationDropOption& option : options) {
        if (option.value == value)
            return option;
    }
    return options.front();
}

QString notificationTimeText(const std::optional<QString>& stored)
{
    if (!stored || stored->size() < 5)
        return QStringLiteral("--:--");
    return stored->left(5);
}

QTime notificationTimePreset(const std::optional<QString>& stored)
{
    if (!stored)
        return QTime(22, 0);
    const QStringList parts = stored->split(QLatin1Char(':'));
    bool hourOk = false;
    bool minuteOk = false;
    int hour = parts.value(0).toInt(&hourOk);
    int minute = parts.size() > 1 ? parts.at(1).toInt(&minuteOk) : 0;
    if (!hourOk || hour < 0 || hour > 23)
        hour = 22;
    if (!minuteOk || minute < 0 || minute > 59)
        minute = 0;
    return QTime(hour, minute);
}

Json quietHoursPatch(bool on, const NotificationSettings& current, const std::function<std::optional<QString>()>& localZone)
{
    Json patch = Json::object();
    patch["quiet_hours_enabled"] = on;
    const bool zoneStored = current.quietHoursTz && !current.quietHoursTz->isEmpty();
    if (!on || zoneStored)
        return patch;
    std::optional<QString> zone;
    try {
        zone = localZone ? localZone() : notifSectionSystemZone();
    } catch (...) {
        logCaughtFailure(notifSectionLog(), "reading the local time zone");
    }
    if (zone && !zone->isEmpty())
        patch["quiet_hours_tz"] = zone->toStdString();
    return patch;
}

// --- NotificationCheckRow ---

NotificationCheckRow::NotificationCheckRow(const QString& label, const QString& subtitle,
                                           std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent), _onChanged(std::move(onChanged))
{
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(12);
    _box = new NotifSectionCheckBox(this);
    row->addWidget(_box, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    _label = new SettingsText(label, SettingsText::Role::body, {}, this);
    _label->setWordWrap(true);
    texts->addWidget(_label);
    _subtitle = new SettingsText(subtitle, SettingsText::Role::caption, {}, this);
    _subtitle->setWordWrap(true);
    _subtitle->setVisible(!subtitle.isEmpty());
    texts->addWidget(_subtitle);
    row->addLayout(texts, 1);
}

void NotificationCheckRow::setValue(bool value)
{
    _value = value;
    static_cast<NotifSectionCheckBox*>(_box)->setChecked(value);
}

void NotificationCheckRow::setSubtitle(const QString& subtitle)
{
    _subtitle->setText(subtitle);
    _subtitle->setVisible(!subtitle.isEmpty());
}

QString NotificationCheckRow::label() const
{
    return _label->text();
}

QString NotificationCheckRow::subtitle() const
{
    return _subtitle->text();
}

void NotificationCheckRow::mousePressEvent(QMouseEvent* event)
{
    _pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void NotificationCheckRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tap = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    event->accept();
    if (tap && _onChanged)
        _onChanged(!_value);
}

// --- NotificationPicker ---

NotificationPicker::NotificationPicker(QList<NotificationDropOption> options, char32_t icon,
                                       std::function<void(const QString&)> onChosen, QWidget* parent)
    : QWidget(parent), _options(std::move(options)), _icon(icon), _onChosen(std::move(onChosen))
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(44);
    repaintOnThemeChange(this);
}

void NotificationPicker::setValue(const QString& value)
{
    _value = value;
    update();
}

QString NotificationPicker::shownLabel() const
{
    return notificationDropOptionFor(_options, _value).label;
}

void NotificationPicker::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, tokens.radii.medium, tokens.radii.medium);
    painter.fillPath(path, tokens.color(ColorRole::Surface));
    painter.setPen(QPen(tokens.color(ColorRole::Border), 1));
    painter.drawPath(path);
    paintAppGlyph(painter, QRectF(12, 0, 20, height()), _icon, 16, tokens.color(ColorRole::TextSecondary));
    paintAppGlyph(painter, QRectF(width() - 32, 0, 20, height()), kNotifSectionChevronGlyph, 16,
                  tokens.color(ColorRole::TextSecondary));
    painter.setPen(tokens.color(ColorRole::TextPrimary));
    painter.setFont(tokens.bodyFont);
    const QRectF textBox(40, 0, width() - 80, height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(shownLabel(), Qt::ElideRight, int(textBox.width())));
}

void NotificationPicker::mousePressEvent(QMouseEvent* event)
{
    _pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void NotificationPicker::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tap = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    event->accept();
    if (tap)
        spawn(openMenu(), "choosing a notification option");
}

QCoro::Task<void> NotificationPicker::openMenu()
{
    QPointer<NotificationPicker> self(this);
    auto* sheet = new QWidget();
    sheet->setObjectName(QStringLiteral("notification-picker-sheet"));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(8, 16, 8, 16);
    column->setSpacing(2);
    PanelRouteOptions options;
    options.presentation = PanelPresentation::bottomSheet;
    options.title = shownLabel();
    auto route = std::make_shared<QPointer<PanelRoute>>();
    for (const NotificationDropOption& option : _options) {
        SettingsOptionRow::Options rowOptions;
        rowOptions.icon = _icon;
        rowOptions.title = option.label;
        rowOptions.description = option.description;
        rowOptions.selected = option.value == _value;
        auto* row = new SettingsOptionRow(rowOptions, sheet);
        row->setObjectName(QStringLiteral("notification-option-") + option.value);
        const QString value = option.value;
        connect(row, &SettingsOptionRow::tapped, row, [route, value] {
            if (*route)
                (*route)->close(value);
        });
        column->addWidget(row);
    }
    *route = PanelRoute::open(this, sheet, options);
    QCoro::Task<std::optional<std::any>> waiting = (*route)->result();
    const std::optional<std::any> chosen = co_await waiting;
    if (!self || !chosen || !chosen->has_value())
        co_return;
    const QString* value = std::any_cast<QString>(&*chosen);
    // Sent also when it is the current value: the user chose it.
    if (value && self->_onChosen)
        self->_onChosen(*value);
}

// --- NotificationTimeRow ---

NotificationTimeRow::NotificationTimeRow(const QString& label, PickTime pick, std::function<void(const QString&)> onPicked,
                                         QWidget* parent)
    : QWidget(parent), _pick(std::move(pick)), _onPicked(std::move(onPicked))
{
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(34, 8, 0, 8);
    row->addWidget(new SettingsText(label, SettingsText::Role::body, {}, this), 1);
    _time = new SettingsText(notificationTimeText(std::nullopt), SettingsText::Role::body, {}, this);
    _time->setObjectName(QStringLiteral("notification-time-value"));
    row->addWidget(_time, 0);
}

void NotificationTimeRow::setStored(const std::optional<QString>& stored)
{
    _stored = stored;
    _time->setText(notificationTimeText(stored));
}

QString NotificationTimeRow::timeText() const
{
    return _time->text();
}

QCoro::Task<void> NotificationTimeRow::pick()
{
    QPointer<NotificationTimeRow> self(this);
    QCoro::Task<std::optional<QTime>> asking = _pick(this, notificationTimePreset(_stored));
    const std::optional<QTime> picked = co_await asking;
    if (!self || !picked || !picked->isValid())
        co_return;
    if (self->_onPicked)
        self->_onPicked(notifSectionPadded(picked->hour()) + QLatin1Char(':') + notifSectionPadded(picked->minute()));
}

void NotificationTimeRow::mousePressEvent(QMouseEvent* event)
{
    _pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void NotificationTimeRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tap = _pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    _pressed = false;
    event->accept();
    if (tap)
        spawn(pick(), "picking a quiet-hours time");
}

// --- NotificationsSection ---

NotificationsSection::NotificationsSection(StateContainer& state, QWidget* parent)
    : NotificationsSection(state, Options{}, parent)
{
}

NotificationsSection::NotificationsSection(StateContainer& state, Options options, QWidget* parent)
    : QWidget(parent), _state(state), _options(std::move(options))
{
    setObjectName(QStringLiteral("notifications-section"));
    _options.callPermission = std::move(_options.callPermission).withDeviceDefaults();
    if (!_options.pickTime) {
        _options.pickTime = [](QWidget* context, QTime preset) { return showTimeOfDayPicker(context, preset); };
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    NotificationSettingsNotifier& settings = _state.read(notificationSettingsProvider);
    listen(settings, this, [this](const NotificationSettingsState& s) { render(s); }, true);
}

void NotificationsSection::render(const NotificationSettingsState& state)
{
    const bool hasContent = !state.loading && !state.loadFailed;
    if (hasContent && _content) {
        apply(state.settings);
        return;
    }
    if (_body) {
        _body->deleteLater();
        _body = nullptr;
        _content = nullptr;
        _applyRows = nullptr;
        _quietTimes = nullptr;
    }
    QWidget* body = nullptr;
    if (state.loading) {
        auto* spinner = new AppSpinner(AppSpinnerSize::md, this);
        spinner->setObjectName(QStringLiteral("notifications-loading"));
        body = spinner;
    } else if (state.loadFailed) {
        auto* failure = new SettingsLoadFailure(QStringLiteral("Could not load notification settings"), false, true, this);
        failure->setObjectName(QStringLiteral("notifications-load-failure"));
        StateContainer* container = &_state;
        connect(failure, &SettingsLoadFailure::retryRequested, this, [container] {
            spawn(container->read(notificationSettingsProvider).reload(), "reloading the notification settings");
        });
        body = failure;
    } else {
        body = buildContent();
        _content = body;
        apply(state.settings);
        applyClearance();
    }
    _body = body;
    static_cast<QVBoxLayout*>(layout())->addWidget(body, 1, hasContent ? Qt::Alignment() : Qt::AlignCenter);
}

void NotificationsSection::sendPatch(Json patch)
{
    StateContainer* container = &_state;
    // The holder shows the change at once and puts the old value back on a refusal; nothing to say here.
    auto send = [](StateContainer* state, Json body) -> QCoro::Task<void> {
        try {
            co_await state->read(notificationSettingsProvider).update(std::move(body));
        } catch (...) {
            logCaughtFailure(notifSectionLog(), "saving a notification setting");
        }
    };
    spawn(send(container, std::move(patch)), "saving a notification setting");
}

void NotificationsSection::setQuietHours(bool on)
{
    const NotificationSettings& current = _state.read(notificationSettingsProvider).state().settings;
    sendPatch(quietHoursPatch(on, current, _options.localZone));
}

QWidget* NotificationsSection::buildContent()
{
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("notifications-content"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto* page = new QWidget(scroll);
    scroll->setWidget(page);
    auto* centre = new QHBoxLayout(page);
    _page = page;
    centre->setContentsMargins(24, 16, 24, 0);
    auto* holder = new QWidget(page);
    holder->setMaximumWidth(640);
    centre->addStretch(0);
    centre->addWidget(holder, 1);
    centre->addStretch(0);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto key = [](QWidget* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    auto flag = [this](const char* name) {
        return [this, name](bool value) { sendPatch(Json{{name, value}}); };
    };
    auto choice = [this](const char* name) {
        return [this, name](const QString& value) { sendPatch(Json{{name, value.toStdString()}}); };
    };
    auto gap = [column] { column->addSpacing(24); };

    auto* title = new SettingsText(QStringLiteral("Messaging defaults"), SettingsText::Role::body, {}, holder);
    title->setWeight(QFont::Bold);
    column->addWidget(title);
    auto* intro = new SettingsText(QStringLiteral("Tell us what you'd generally like to be notified about. You can also set "
                                                  "specific rules for specific conversations."),
                                   SettingsText::Role::caption, {}, holder);
    intro->setWordWrap(true);
    column->addWidget(intro);
    gap();

    column->addWidget(notifSectionHeader(QStringLiteral("How to notify you"),
                                         QStringLiteral("These appear as a banner on your device."), holder));
    auto* push = new NotificationCheckRow(QStringLiteral("Push"), {}, flag("push_enabled"), holder);
    column->addWidget(key(push, "notifications-push"));
    auto* enabled = new NotificationCheckRow(QStringLiteral("Enable notifications"), {}, flag("notifications_enabled"), holder);
    column->addWidget(key(enabled, "notifications-enabled"));
    column->addWidget(new FullScreenCallPermissionRow(_options.callPermission, holder));
    gap();

    column->addWidget(notifSectionHeader(QStringLiteral("What to notify you about"), {}, holder));
    auto* level = new NotificationPicker(notificationMessageLevelOptions(), kNotifSectionBellGlyph, choice("message_level"),
                                         holder);
    column->addWidget(key(level, "notifications-message-level"));
    column->addSpacing(12);
    column->addWidget(new SettingsText(QStringLiteral("Also notify you about:"), SettingsText::Role::caption, {}, holder));
    auto* threads = new NotificationCheckRow(QStringLiteral("Thread replies"), QStringLiteral("Replies in threads you follow"),
                                             flag("thread_replies"), holder);
    column->addWidget(key(threads, "notifications-thread-replies"));
    gap();

    column->addWidget(notifSectionHeader(QStringLiteral("Preview"), QStringLiteral("What a notification shows."), holder));
    auto* preview = new NotificationPicker(notificationPreviewOptions(), kNotifSectionMessageGlyph, choice("preview_mode"),
                                           holder);
    column->addWidget(key(preview, "notifications-preview"));
    gap();

    column->addWidget(notifSectionHeader(QStringLiteral("Sounds & appearance"), {}, holder));
    auto* sound = new NotificationCheckRow(QStringLiteral("Play notification sound"), {}, [this](bool on) {
        sendPatch(Json{{"sound", on ? "default" : "none"}});
    }, holder);
    column->addWidget(key(sound, "notifications-sound"));
    gap();

    column->addWidget(notifSectionHeader(QStringLiteral("Do Not Disturb"), QStringLiteral("Silence notifications."), holder));
    auto* dnd = new NotificationCheckRow(QStringLiteral("Do Not Disturb"), QStringLiteral("Silence all notifications"),
                                         flag("dnd_enabled"), holder);
    column->addWidget(key(dnd, "notifications-dnd"));
    auto* quiet = new NotificationCheckRow(QStringLiteral("Quiet hours"), {}, [this](bool on) { setQuietHours(on); }, holder);
    column->addWidget(key(quiet, "notifications-quiet-hours"));
    _quietTimes = new QWidget(holder);
    _quietTimes->setObjectName(QStringLiteral("notifications-quiet-times"));
    auto* times = new QVBoxLayout(_quietTimes);
    times->setContentsMargins(0, 0, 0, 0);
    times->setSpacing(0);
    auto* from = new NotificationTimeRow(QStringLiteral("From"), _options.pickTime, choice("quiet_hours_start"), _quietTimes);
    times->addWidget(key(from, "notifications-quiet-from"));
    auto* until = new NotificationTimeRow(QStringLiteral("Until"), _options.pickTime, choice("quiet_hours_end"), _quietTimes);
    times->addWidget(key(until, "notifications-quiet-until"));
    column->addWidget(_quietTimes);
    gap();

    column->addWidget(notifSectionHeader(QStringLiteral("When you're away"), {}, holder));
    auto* away = new NotificationCheckRow(
        QStringLiteral("Keep your phone quiet while you're at your computer"),
        QStringLiteral("Your phone is told about anything still unread once your computer has been idle for 10 minutes"),
        [this](bool on) { sendPatch(Json{{"mobile_push_when_desktop_active", on ? "away" : "always"}}); }, holder);
    column->addWidget(key(away, "notifications-away"));
    auto* digest = new NotificationCheckRow(QStringLiteral("Email me what I missed"),
                                            QStringLiteral("At most once an hour, only when nothing was read on any device"),
                                            [this](bool on) { sendPatch(Json{{"email_digest", on ? "hourly" : "off"}}); }, holder);
    column->addWidget(key(digest, "notifications-digest"));
    column->addStretch(1);

    QPointer<QWidget> quietTimes = _quietTimes;
    _applyRows = [=](const NotificationSettings& s) {
        push->setValue(s.pushEnabled);
        enabled->setValue(s.notificationsEnabled);
        level->setValue(s.messageLevel);
        threads->setValue(s.threadReplies);
        preview->setValue(s.previewMode);
        sound->setValue(s.sound != QLatin1String("none"));
        dnd->setValue(s.dndEnabled);
        quiet->setValue(s.quietHoursEnabled);
        const bool zoned = s.quietHoursEnabled && s.quietHoursTz && !s.quietHoursTz->isEmpty();
        quiet->setSubtitle(zoned ? QStringLiteral("Silenced every day in ") + *s.quietHoursTz
                                 : QStringLiteral("Silence notifications at the same time every day"));
        if (quietTimes)
            quietTimes->setVisible(s.quietHoursEnabled);
        from->setStored(s.quietHoursStart);
        until->setStored(s.quietHoursEnd);
        away->setValue(s.mobilePushWhenDesktopActive != QLatin1String("always"));
        digest->setValue(s.emailDigest == QLatin1String("hourly"));
    };
    return scroll;
}

void NotificationsSection::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyClearance();
}

// The last row stays clear of the floating composer, which follows the window's width.
void NotificationsSection::applyClearance()
{
    if (!_page || !_page->layout())
        return;
    QMargins margins = _page->layout()->contentsMargins();
    margins.setBottom(floatingComposerClearance(window()->width()));
    _page->layout()->setContentsMargins(margins);
}

void NotificationsSection::apply(const NotificationSettings& settings)
{
    if (_applyRows)
        _applyRows(settings);
}

} // namespace tolvik

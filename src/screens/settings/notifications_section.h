#pragma once

#include "screens/settings/full_screen_call_permission_row.h"

#include "utils/json/json_fwd.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QTime>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class StateContainer;
class SettingsText;
struct NotificationSettings;
struct NotificationSettingsState;

// One choice of a notification picker: the wire value, its label, an optional description.
struct NotificationDropOption
{
    QString value;
    QString label;
    QString description;
};

const QList<NotificationDropOption>& notificationMessageLevelOptions();
const QList<NotificationDropOption>& notificationPreviewOptions();
// The option whose value is `value`, else the first.
const NotificationDropOption& notificationDropOptionFor(const QList<NotificationDropOption>& options, const QString& value);
// "HH:MM" of a stored time, or "--:--" when none is stored or it is too short to hold one.
QString notificationTimeText(const std::optional<QString>& stored);
// Where the time picker starts: the stored hour and minute, 22 and 0 where unreadable.
QTime notificationTimePreset(const std::optional<QString>& stored);
// The patch that turns quiet hours on or off; the first switch-on takes the local zone along.
Json quietHoursPatch(bool on, const NotificationSettings& current, const std::function<std::optional<QString>()>& localZone);

// A 22-point check box with its label and an optional subtitle; a tap anywhere
// on the row asks for the flipped value.
class NotificationCheckRow : public QWidget
{
    Q_OBJECT

public:
    NotificationCheckRow(const QString& label, const QString& subtitle, std::function<void(bool)> onChanged,
                         QWidget* parent = nullptr);

    bool value() const { return _value; }
    void setValue(bool value);
    void setSubtitle(const QString& subtitle);
    QString label() const;
    QString subtitle() const;
    QWidget* box() const { return _box; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* _box;
    SettingsText* _label;
    SettingsText* _subtitle;
    bool _value = false;
    bool _pressed = false;
    std::function<void(bool)> _onChanged;
};

// A field showing the current option's label; a tap opens the options in a bottom sheet.
class NotificationPicker : public QWidget
{
    Q_OBJECT

public:
    NotificationPicker(QList<NotificationDropOption> options, char32_t icon, std::function<void(const QString&)> onChosen,
                       QWidget* parent = nullptr);

    void setValue(const QString& value);
    QString value() const { return _value; }
    QString shownLabel() const;
    // Opens the sheet and sends what was chosen; nothing when dismissed.
    [[nodiscard]] QCoro::Task<void> openMenu();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QList<NotificationDropOption> _options;
    char32_t _icon;
    QString _value;
    bool _pressed = false;
    std::function<void(const QString&)> _onChosen;
};

// A label with a stored time at its right; a tap asks for a new time.
class NotificationTimeRow : public QWidget
{
    Q_OBJECT

public:
    using PickTime = std::function<QCoro::Task<std::optional<QTime>>(QWidget* context, QTime preset)>;

    NotificationTimeRow(const QString& label, PickTime pick, std::function<void(const QString&)> onPicked,
                        QWidget* parent = nullptr);

    void setStored(const std::optional<QString>& stored);
    QString timeText() const;
    [[nodiscard]] QCoro::Task<void> pick();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    SettingsText* _time;
    std::optional<QString> _stored;
    bool _pressed = false;
    PickTime _pick;
    std::function<void(const QString&)> _onPicked;
};

// The notifications section of the settings screen: every notification setting
// as a check, a picker or a time row; each change goes out at once as a patch
// of the changed keys, and a refused one flips back through the state holder.
class NotificationsSection : public QWidget
{
public:
    struct Options
    {
        // None: the time-of-day panel.
        NotificationTimeRow::PickTime pickTime;
        // None: QTimeZone::systemTimeZoneId.
        std::function<std::optional<QString>()> localZone;
        // Members left empty: the device's.
        FullScreenCallPermissionRow::Options callPermission;
    };

    explicit NotificationsSection(StateContainer& state, QWidget* parent = nullptr);
    NotificationsSection(StateContainer& state, Options options, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyClearance();
    void render(const NotificationSettingsState& state);
    QWidget* buildContent();
    void apply(const NotificationSettings& settings);
    void sendPatch(Json patch);
    void setQuietHours(bool on);

    StateContainer& _state;
    Options _options;
    QWidget* _body = nullptr;
    QPointer<QWidget> _content;
    QWidget* _quietTimes = nullptr;
    QPointer<QWidget> _page;
    std::function<void(const NotificationSettings&)> _applyRows;
};

} // namespace tolvik

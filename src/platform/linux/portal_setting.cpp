#include "platform/linux/portal_setting.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFileInfo>

namespace tolvik {
namespace {

const QString kPortalSettingService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalSettingPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalSettingInterface = QStringLiteral("org.freedesktop.portal.Settings");
constexpr int kPortalSettingTimeoutMs = 1000;

// Whether a session bus can be reached without libdbus falling back to
// auto-launching one (which may spawn a daemon or wait on X11).
bool portalSettingBusAddressKnown()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("bus")));
}

} // namespace

PortalSetting::PortalSetting(QString group, QString key, QObject* parent)
    : QObject(parent), _group(std::move(group)), _key(std::move(key))
{
    if (!portalSettingBusAddressKnown())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    _connected = true;

    bus.connect(kPortalSettingService, kPortalSettingPath, kPortalSettingInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));

    QDBusMessage read = QDBusMessage::createMethodCall(kPortalSettingService, kPortalSettingPath, kPortalSettingInterface, QStringLiteral("Read"));
    read << _group << _key;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, kPortalSettingTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return; // no portal, or no such setting
        apply(unwrap(reply.arguments().constFirst()));
    });
}

PortalSetting::~PortalSetting() = default;

QVariant PortalSetting::unwrap(QVariant value)
{
    for (int depth = 0; depth < 3 && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        value = qvariant_cast<QDBusVariant>(value).variant();
    return value;
}

void PortalSetting::apply(const QVariant& value)
{
    if (!value.isValid() || value == _value)
        return;
    _value = value;
    Q_EMIT valueChanged(_value);
}

void PortalSetting::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    if (group == _group && key == _key)
        apply(unwrap(QVariant::fromValue(value)));
}

} // namespace tolvik

#include "moc_portal_setting.cpp"

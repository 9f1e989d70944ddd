#include "providers/theme/system_brightness.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>

namespace tolvik {
namespace {

const QString kSystemBrightnessService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kSystemBrightnessPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSystemBrightnessInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kSystemBrightnessGroup = QStringLiteral("org.freedesktop.appearance");
const QString kSystemBrightnessKey = QStringLiteral("color-scheme");
constexpr int kSystemBrightnessTimeoutMs = 1000;

// Whether a session bus can be reached without libdbus falling back to
// auto-launching one (which may spawn a daemon or wait on X11).
bool systemBrightnessBusAddressKnown()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("bus")));
}

// Read() wraps the value in one variant more than the setting itself.
std::optional<uint> systemBrightnessUnwrap(QVariant value)
{
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        value = qvariant_cast<QDBusVariant>(value).variant();
    bool ok = false;
    const uint number = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

} // namespace

SystemBrightnessSource::~SystemBrightnessSource() = default;

FixedSystemBrightness::FixedSystemBrightness(Brightness brightness, QObject* parent)
    : SystemBrightnessSource(parent), _brightness(brightness)
{
}

void FixedSystemBrightness::set(Brightness brightness)
{
    if (_brightness == brightness)
        return;
    _brightness = brightness;
    Q_EMIT changed(brightness);
}

PortalSystemBrightness::PortalSystemBrightness(QObject* parent) : SystemBrightnessSource(parent)
{
    if (!systemBrightnessBusAddressKnown())
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    _connected = true;

    bus.connect(kSystemBrightnessService, kSystemBrightnessPath, kSystemBrightnessInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));

    QDBusMessage read = QDBusMessage::createMethodCall(kSystemBrightnessService, kSystemBrightnessPath, kSystemBrightnessInterface, QStringLiteral("Read"));
    read << kSystemBrightnessGroup << kSystemBrightnessKey;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, kSystemBrightnessTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return; // no portal, or no such setting: stay light
        if (const std::optional<uint> value = systemBrightnessUnwrap(reply.arguments().constFirst()))
            apply(fromColorScheme(*value));
    });
}

PortalSystemBrightness::~PortalSystemBrightness() = default;

Brightness PortalSystemBrightness::fromColorScheme(uint value)
{
    return value == 1 ? Brightness::Dark : Brightness::Light;
}

void PortalSystemBrightness::apply(Brightness brightness)
{
    if (_brightness == brightness)
        return;
    _brightness = brightness;
    Q_EMIT changed(brightness);
}

void PortalSystemBrightness::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    if (group != kSystemBrightnessGroup || key != kSystemBrightnessKey)
        return;
    if (const std::optional<uint> number = systemBrightnessUnwrap(QVariant::fromValue(value)))
        apply(fromColorScheme(*number));
}

} // namespace tolvik

#include "moc_system_brightness.cpp"

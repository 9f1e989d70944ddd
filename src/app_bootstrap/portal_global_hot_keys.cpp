#include "app_bootstrap/portal_global_hot_keys.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QUuid>

#include <stdexcept>

namespace tolvik {
namespace {

const QString& portalService()
{
    static const QString name = QStringLiteral("org.freedesktop.portal.Desktop");
    return name;
}
const QString& portalPath()
{
    static const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    return path;
}
const QString& portalShortcutsInterface()
{
    static const QString name = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
    return name;
}

struct PortalShortcutEntry
{
    QString id;
    QVariantMap properties;
};

} // namespace
} // namespace tolvik

Q_DECLARE_METATYPE(tolvik::PortalShortcutEntry)

namespace tolvik {
namespace {

QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcutEntry& entry)
{
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcutEntry& entry)
{
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

QString portalToken()
{
    return QStringLiteral("tolvik_") + QUuid::createUuid().toString(QUuid::Id128);
}

} // namespace

PortalGlobalHotKeys::PortalGlobalHotKeys(QObject* parent) : QObject(parent)
{
    qDBusRegisterMetaType<PortalShortcutEntry>();
    qDBusRegisterMetaType<QList<PortalShortcutEntry>>();
}

PortalGlobalHotKeys::~PortalGlobalHotKeys() = default;

bool PortalGlobalHotKeys::portalAvailable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(portalService()))
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(portalService(), portalPath(),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << portalShortcutsInterface() << QStringLiteral("version");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

QString PortalGlobalHotKeys::portalTrigger(const QKeySequence& keys)
{
    if (keys.isEmpty())
        return {};
    const QKeyCombination combination = keys[0];
    QStringList parts;
    const Qt::KeyboardModifiers mods = combination.keyboardModifiers();
    if (mods & Qt::ControlModifier)
        parts << QStringLiteral("CTRL");
    if (mods & Qt::AltModifier)
        parts << QStringLiteral("ALT");
    if (mods & Qt::ShiftModifier)
        parts << QStringLiteral("SHIFT");
    if (mods & Qt::MetaModifier)
        parts << QStringLiteral("LOGO");
    parts << QKeySequence(combination.key()).toString().toLower();
    return parts.join(QLatin1Char('+'));
}

void PortalGlobalHotKeys::unregisterAll()
{
    // Closing the session drops every binding made through it.
    if (!_session.isEmpty()) {
        QDBusMessage close = QDBusMessage::createMethodCall(portalService(), _session,
                                                            QStringLiteral("org.freedesktop.portal.Session"),
                                                            QStringLiteral("Close"));
        QDBusConnection::sessionBus().asyncCall(close);
    }
    _session.clear();
    _sessionRequested = false;
    _entries.clear();
}

void PortalGlobalHotKeys::registerHotKey(const QString& id, const QKeySequence& keys, std::function<void()> onKeyDown)
{
    if (!portalAvailable())
        throw std::runtime_error("global hot keys are not available on this desktop");
    _entries.insert(id, Entry{portalTrigger(keys), std::move(onKeyDown)});
    if (!_session.isEmpty()) {
        bindPending();
        return;
    }
    if (_sessionRequested)
        return;
    _sessionRequested = true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage create = QDBusMessage::createMethodCall(portalService(), portalPath(), portalShortcutsInterface(),
                                                         QStringLiteral("CreateSession"));
    create << QVariantMap{{QStringLiteral("handle_token"), portalToken()},
                          {QStringLiteral("session_handle_token"), portalToken()}};
    const QDBusReply<QDBusObjectPath> request = bus.call(create, QDBus::Block, 5000);
    if (!request.isValid()) {
        _sessionRequested = false;
        throw std::runtime_error("the desktop refused a global hot key session");
    }
    bus.connect(portalService(), request.value().path(), QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"), this, SLOT(onSessionResponse(uint, QVariantMap)));
}

void PortalGlobalHotKeys::onSessionResponse(uint response, const QVariantMap& results)
{
    if (response != 0 || !_session.isEmpty())
        return;
    _session = results.value(QStringLiteral("session_handle")).toString();
    if (_session.isEmpty())
        return;
    QDBusConnection::sessionBus().connect(portalService(), portalPath(), portalShortcutsInterface(),
                                          QStringLiteral("Activated"), this,
                                          SLOT(onActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
    bindPending();
}

void PortalGlobalHotKeys::bindPending()
{
    QList<PortalShortcutEntry> shortcuts;
    for (auto it = _entries.cbegin(); it != _entries.cend(); ++it) {
        shortcuts.append(PortalShortcutEntry{it.key(),
                                             {{QStringLiteral("description"), QStringLiteral("Show Tolvik and the assistant")},
                                              {QStringLiteral("preferred_trigger"), it->trigger}}});
    }
    QDBusMessage bind = QDBusMessage::createMethodCall(portalService(), portalPath(), portalShortcutsInterface(),
                                                       QStringLiteral("BindShortcuts"));
    bind << QVariant::fromValue(QDBusObjectPath(_session)) << QVariant::fromValue(shortcuts) << QString()
         << QVariantMap{{QStringLiteral("handle_token"), portalToken()}};
    QDBusConnection::sessionBus().asyncCall(bind);
}

void PortalGlobalHotKeys::onActivated(const QDBusObjectPath& session, const QString& shortcutId, qulonglong,
                                      const QVariantMap&)
{
    if (session.path() != _session)
        return;
    const auto it = _entries.constFind(shortcutId);
    if (it != _entries.cend() && it->onKeyDown)
        it->onKeyDown();
}

} // namespace tolvik

#include "moc_portal_global_hot_keys.cpp"

#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>

namespace tolvik {

// One value of the desktop portal's settings (org.freedesktop.portal.Settings),
// read without blocking and followed as it changes. Invalid until the portal
// answers, and for good without a session bus, a portal or the setting.
class PortalSetting final : public QObject
{
    Q_OBJECT

public:
    PortalSetting(QString group, QString key, QObject* parent = nullptr);
    ~PortalSetting() override;

    QVariant value() const { return _value; }
    // Whether a session bus was reachable at all.
    bool connected() const { return _connected; }

    // Read() wraps the value in one variant more than the setting itself.
    static QVariant unwrap(QVariant value);

Q_SIGNALS:
    void valueChanged(const QVariant& value);

private Q_SLOTS:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void apply(const QVariant& value);

    QString _group;
    QString _key;
    QVariant _value;
    bool _connected = false;
};

} // namespace tolvik

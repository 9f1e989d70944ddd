#pragma once

#include "utils/async/alive_token.h"

#include <qcoro/qcorotask.h>

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QSize>
#include <QVariantMap>
#include <QString>

#include <memory>

namespace tolvik {

// The stream a desktop portal handed over: a PipeWire remote (its fd, kept
// open while the share lasts) and the node to read from it.
struct ScreenCastStream
{
    QDBusUnixFileDescriptor remote; // shared: the last copy closes it
    quint32 node = 0;
    QSize size; // empty when the portal did not say

    // Whether the remote is a socket: pipewiresrc waits its whole timeout on anything else.
    bool isPipeWireRemote() const;
};

// How one pick through the portal ended.
struct ScreenCastPick
{
    enum class Outcome { started, cancelled, refused };
    Outcome outcome = Outcome::refused;
    ScreenCastStream stream;   // started only
    QString sessionHandle;     // started only: close it when the share ends
};

// Hears the Response of one portal request object.
class ScreenCastResponse final : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    bool answered = false;
    uint code = 2;
    QVariantMap results;

public Q_SLOTS:
    void onResponse(uint response, const QVariantMap& values);

Q_SIGNALS:
    void received();
};

// What a share needs of the desktop's screen cast: the portal's dialog picks
// the source, the result is a stream or the user's no. A seam so the media
// client does not care whether a real portal answers.
class ScreenCastSource
{
public:
    virtual ~ScreenCastSource() = default;
    [[nodiscard]] virtual QCoro::Task<ScreenCastPick> pick() = 0;
    // Ends the portal session of a pick (the desktop stops its sharing sign).
    virtual void close(const QString& sessionHandle) = 0;
};

// org.freedesktop.portal.ScreenCast over D-Bus: CreateSession, SelectSources,
// Start (the dialog), then OpenPipeWireRemote. Each step's answer comes as the
// Response signal of its request object (0 done, 1 cancelled, 2 ended).
class DesktopScreenCast final : public ScreenCastSource
{
public:
    static constexpr const char* kService = "org.freedesktop.portal.Desktop";
    static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
    static constexpr const char* kInterface = "org.freedesktop.portal.ScreenCast";

    explicit DesktopScreenCast(QDBusConnection bus);
    ~DesktopScreenCast() override;

    [[nodiscard]] QCoro::Task<ScreenCastPick> pick() override;
    void close(const QString& sessionHandle) override;

    // The path the portal gives the request of `token` made by `uniqueName`
    // (":1.42" -> "/org/freedesktop/portal/desktop/request/1_42/<token>").
    static QString requestPath(const QString& uniqueName, const QString& token);

private:
    struct Answer;
    [[nodiscard]] QCoro::Task<Answer> request(QString method, QList<QVariant> arguments, QString token);
    QString nextToken();

    QDBusConnection _bus;
    quint64 _tokens = 0;
    AliveToken _alive;
};

} // namespace tolvik

#pragma once

#include "models/chat/gateway/inbox_event.h"
#include "utils/time/clock.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;

namespace tolvik {

class AppButton;
class GatewayFollow;
class PanelRoute;
class StateContainer;
class WhatsAppPairingLink;
class WhatsAppQrImage;

// What the pairing sheet reaches; every empty one is the sheet's or the process's own.
struct WhatsAppPairingDeps
{
    // None: a link of its own (no bridge); show() takes the window's account's.
    std::shared_ptr<WhatsAppPairingLink> link;
    InboxEventSource events;      // none: no events (show() fills the window's account's)
    GatewayConnectHook onConnect; // none: no reconnects (likewise)
    // Makes every reader read the link again; none: nothing.
    std::function<void()> invalidateConnection;
};

// The sheet that links a WhatsApp number: starts the pairing, shows the
// newest code as a QR image, and closes itself once the link is active.
class WhatsAppPairingModal : public QWidget
{
    Q_OBJECT

public:
    using Deps = WhatsAppPairingDeps;

    // What the body shows, first match wins.
    enum class Body { done, loading, error, waiting, code };

    explicit WhatsAppPairingModal(Deps deps, QWidget* parent = nullptr);
    ~WhatsAppPairingModal() override;

    // Opens the sheet over the window of `context`. True when it closed itself
    // after pairing succeeded, none when the user dismissed it. With `state`,
    // success invalidates the window's link state.
    [[nodiscard]] static QCoro::Task<std::optional<bool>> show(QWidget* context, StateContainer* state,
                                                              Deps deps = {});
    // Puts this sheet in its panel over the window of `context` (the route owns it).
    PanelRoute* openOver(QWidget* context);
    // The message for a failed start.
    static QString friendlyError(const std::exception_ptr& error);

    Body body() const;
    std::optional<QString> qr() const { return _qr; }
    std::optional<QString> error() const { return _error; }
    bool isLoading() const { return _loading; }
    bool isDone() const { return _done; }
    // The text the body shows now (empty for the spinner and the code).
    QString bodyText() const;
    WhatsAppQrImage* qrImage() const { return _qrImage; }
    AppButton* retryButton() const { return _retry; }
    // Stops following the link: events and reconnects that come later change nothing.
    void stop();

Q_SIGNALS:
    // Two seconds after success, while still open: close with true.
    void finishedPaired();

private:
    [[nodiscard]] QCoro::Task<void> start();
    [[nodiscard]] QCoro::Task<void> readQr();
    void applyEvent(const InboxEvent& event);
    void onSuccess();
    void render();

    friend QCoro::Task<void> whatsAppPairingStartOf(QPointer<WhatsAppPairingModal> self);
    friend QCoro::Task<void> whatsAppPairingReadOf(QPointer<WhatsAppPairingModal> self);
    friend QCoro::Task<void> whatsAppPairingApplyOf(QPointer<WhatsAppPairingModal> self, InboxEvent event);

    std::shared_ptr<WhatsAppPairingLink> _link;
    std::function<void()> _invalidateConnection;
    std::optional<QString> _qr;
    std::optional<QString> _error;
    bool _loading = true;
    bool _done = false;
    bool _stopped = false;
    std::optional<QString> _generatedAt;
    quint64 _startRun = 0;
    std::unique_ptr<GatewayFollow> _live;
    TimerHandle _closeTimer;

    QStackedWidget* _stack = nullptr;
    QLabel* _message = nullptr;
    QLabel* _waiting = nullptr;
    QLabel* _doneText = nullptr;
    WhatsAppQrImage* _qrImage = nullptr;
    AppButton* _retry = nullptr;
};

} // namespace tolvik

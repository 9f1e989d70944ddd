#pragma once

#include "screens/more_apps/more_apps_parts.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace tolvik {

class AppButton;
class StateContainer;
struct GoogleConnectionItem;
struct GoogleConnectionState;
struct GoogleConnectionView;

// What one Google app's setup page (Gmail, Calendar) shows of the connection.
struct GoogleConnectionSlotSpec
{
    QString app; // "Disconnect <e-mail> from <app> in Tolvik?"
    MoreAppsNames names;
    std::function<QColor()> fill;
    QString loadingName;
    QString promptText;    // the connect prompt's sentence
    QString connectedText; // the snack bar's words once an account is connected
    bool GoogleConnectionState::*appConnected = nullptr;
    bool GoogleConnectionItem::*accountUses = nullptr;
    const char* connectWork = "google connect";
    const char* disconnectWork = "google disconnect";
};

// The connection part of such a page, following the connection state: a spinner while it is read,
// the connect prompt (with the failure when it could not be read, or when no account gives the app),
// else the page's own card of the accounts. It runs connecting and disconnecting, with their notes.
class GoogleConnectionSlot : public QWidget
{
    Q_OBJECT

public:
    // Given the slot itself: it draws the card while it is being made too.
    using AccountsCard = std::function<QWidget*(GoogleConnectionSlot&, const GoogleConnectionView&)>;

    GoogleConnectionSlot(StateContainer& container, GoogleConnectionSlotSpec spec, AccountsCard accounts,
                         QWidget* parent = nullptr);

    bool isConnecting() const { return _connecting; }
    bool isDisconnecting() const { return _disconnecting; }
    // Draws the part again, as after a change of the page's own state.
    void render();

    // For the accounts card: one account the app uses, its "Disconnect" wired, and "Add account".
    QWidget* accountRow(const GoogleConnectionItem& item, char32_t glyph, double glyphSize);
    AppButton* addAccountButton(const QString& name, char32_t glyph);

Q_SIGNALS:
    // An account was connected and the page still shows.
    void accountConnected();

private:
    [[nodiscard]] QCoro::Task<void> connectAccount();
    [[nodiscard]] QCoro::Task<void> disconnectAccount(QString email);

    StateContainer& _container;
    GoogleConnectionSlotSpec _spec;
    AccountsCard _accounts;
    QVBoxLayout* _slot;
    QWidget* _shown = nullptr;
    bool _connecting = false;
    bool _disconnecting = false;
};

} // namespace tolvik

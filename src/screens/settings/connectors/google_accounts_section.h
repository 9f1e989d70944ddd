#pragma once

#include "models/connectors/connector_accounts.h"
#include "models/imports/external_import.h"
#include "providers/connectors/connectors_notifier.h"
#include "utils/time/instant.h"
#include "screens/settings/source_imports.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tolvik {

class AnchoredMenuController;
class AppButton;
class AppIconButton;
class AppSwitch;
class ConnectedElsewhere;
class SplitButton;
class StateContainer;

// What one app switch of one account waits for.
enum class GoogleAppPending { saving, waiting };

// "Mail", "Calendar", "Drive"; any other name unchanged.
QString googleAppLabel(const QString& app);
// The explanation behind an app row's info button.
QString googleAppInfo(const QString& app, const QString& workspaceName, bool on,
                      const std::optional<ExternalImport>& driveImport, Instant now);

// One Google app of one account: badge, label, info, switch and what it waits for.
class GoogleSourceRow : public QWidget
{
public:
    struct Inputs
    {
        QString app;
        bool on = false;
        QString info;
        bool alpha = false;
        std::optional<GoogleAppPending> pending;
        std::optional<QString> error;
        bool disabled = false;
        QWidget* trailing = nullptr; // owned by the row once given
        std::function<void(bool)> change;
        std::function<void()> cancel;
    };

    explicit GoogleSourceRow(Inputs inputs, QWidget* parent = nullptr);

    AppSwitch* appSwitch() const { return _switch; }
    AppButton* cancelButton() const { return _cancel; }
    // "Waiting for Google…" while waiting, else "".
    QString waitingText() const;
    QString errorText() const;
    QString info() const { return _in.info; }
    // The trailing element stands on a line of its own (narrow rows).
    bool trailingBelow() const { return _below; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeTrailing();

    Inputs _in;
    AppSwitch* _switch = nullptr;
    AppButton* _cancel = nullptr;
    QLabel* _waiting = nullptr;
    QLabel* _error = nullptr;
    QWidget* _trailing = nullptr;
    QVBoxLayout* _column = nullptr;
    QWidget* _line = nullptr;
    bool _below = false;
};

// One connected account: header with its badges and menu, then its app rows while open.
class GoogleAccountCard : public QWidget
{
public:
    struct Inputs
    {
        GoogleConnectionItem account;
        QString workspaceName;
        QStringList apps;
        bool driveAlpha = false;
        std::optional<ExternalImport> driveImport;
        bool offline = false;
        QHash<QString, GoogleAppPending> pending; // by app
        QHash<QString, QString> appErrors;        // by app
        bool driveSyncing = false;
        std::optional<QString> error;
        bool hasImports = false;
        Instant now;
        std::function<void(QString app, bool on)> toggle;
        std::function<void(QString app)> cancelConsent;
        std::function<void()> syncDrive;
        // Ask first, then act; none: absent from the menu.
        std::function<QCoro::Task<void>(ExternalImport)> removeDriveImport;
        std::function<QCoro::Task<void>()> disconnect;
    };

    GoogleAccountCard(Inputs inputs, bool open, std::function<void(bool)> openChanged, QWidget* parent = nullptr);

    bool isOpen() const { return _open; }
    void toggleOpen();
    // "On: Mail, Calendar" or "Nothing syncing".
    QString badgesAnnouncement() const;
    AppIconButton* menuButton() const { return _menuButton; }
    // The account menu's entries as shown.
    QStringList menuLabels() const;
    GoogleSourceRow* row(const QString& app) const { return _rows.value(app); }
    QString errorText() const;

    // The menu's questions.
    [[nodiscard]] QCoro::Task<void> askRemoveDriveImport();
    [[nodiscard]] QCoro::Task<void> askDisconnect();

private:
    Inputs _in;
    bool _open = false;
    std::function<void(bool)> _openChanged;
    AppIconButton* _menuButton = nullptr;
    QLabel* _error = nullptr;
    QHash<QString, GoogleSourceRow*> _rows;
};

// The "Accounts" block of the Google connector page.
class GoogleAccountsSection : public QWidget
{
public:
    struct Options
    {
        LibraryImportCalls imports; // the Drive sync's; empty: over the import feeds' token
        SourceImportsOptions importsOptions;
    };

    explicit GoogleAccountsSection(StateContainer& state, QWidget* parent = nullptr);
    GoogleAccountsSection(StateContainer& state, Options options, QWidget* parent = nullptr);
    ~GoogleAccountsSection() override;

    // The blocks in order: "connect", "google-account-<address>", "google-elsewhere-<address>".
    QStringList blockKeys() const;
    GoogleAccountCard* card(const QString& address) const;
    ConnectedElsewhere* elsewhere(const QString& address) const;
    SplitButton* connectButton() const { return _connectButton; }
    // The connect row's note: "No account connected here", or "" (a spinner, or accounts here).
    QString connectNote() const;
    bool showsSpinner() const { return _spinnerShown; }
    QStringList connectBadges() const { return _connectBadges; }
    std::optional<QString> sectionError() const { return _sectionError; }
    SourceImports* imports() const { return _imports; }

    std::optional<GoogleAppPending> pending(const QString& address, const QString& app) const;
    std::optional<QString> appError(const QString& address, const QString& app) const;
    std::optional<QString> accountError(const QString& address) const;
    bool isConnecting() const { return _connecting; }

    [[nodiscard]] QCoro::Task<void> toggle(QString address, QString app, bool on);
    void cancelConsent(const QString& address, const QString& app);
    [[nodiscard]] QCoro::Task<void> connectApps(QStringList apps);
    [[nodiscard]] QCoro::Task<void> syncDrive(QString address);
    [[nodiscard]] QCoro::Task<void> accountAction(QString address, std::function<QCoro::Task<void>()> action,
                                                  QString failure);
    // The connect options' heading and rows for the current apps.
    QString connectOptionsHeading() const;

private:
    [[nodiscard]] QCoro::Task<void> askConsent(QString address, QString app);
    [[nodiscard]] QCoro::Task<bool> ask(QString title, QString message, QString button);
    [[nodiscard]] QCoro::Task<void> askRemoveImport(QString address, ExternalImport item);
    [[nodiscard]] QCoro::Task<void> askDisconnect(QString address, OAuthAccount account);
    void rebuild();
    void scheduleRebuild();
    QWidget* buildConnectRow(bool noneHere, bool online, const QStringList& apps, const QString& hereName);
    QList<QWidget*> buildConnectOptions(AnchoredMenuController& menu);
    Instant now() const;
    // The imports' sources: the given ones, the router the window's account's when none is given.
    SourceImportsOptions importsOptions() const;

    StateContainer* _state;
    Options _options;
    QVBoxLayout* _column = nullptr;
    QWidget* _body = nullptr;
    QPointer<SourceImports> _imports;
    bool _rebuildQueued = false;
    bool _building = false;

    QHash<QString, GoogleAppPending> _pending;
    QHash<QString, QString> _appErrors;
    QHash<QString, QString> _accountErrors;
    QHash<QString, quint64> _consentAttempts;
    quint64 _consentCounter = 0;
    bool _connecting = false;
    std::optional<QString> _sectionError;

    QHash<QString, bool> _open; // by address; the card's own state
    QSet<QString> _seen;
    QHash<QString, QPointer<ConnectedElsewhere>> _elsewhere;
    QHash<QString, QPointer<GoogleAccountCard>> _cards;
    QStringList _blockKeys;
    QStringList _connectBadges;
    bool _spinnerShown = false;
    QString _connectNote;
    SplitButton* _connectButton = nullptr; // in the current body
    QSet<QString> _chosen; // the connect options' apps
};

} // namespace tolvik

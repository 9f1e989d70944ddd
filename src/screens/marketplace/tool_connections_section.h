#pragma once

#include "models/connectors/store_tool.h"
#include "widgets/wallet/wallet_card.h"
#include "utils/async/alive_token.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tolvik {

class AppIconButton;
class AppInput;
class AppSpinner;
class SmallButton;
class ToolDetailNotifier;
struct ToolDetailState;

// What the section reads of the window besides the tool page's state.
struct ToolConnectionsContext
{
    std::optional<QString> workspaceName; // the active workspace among the user's teams
    bool isAdmin = false;                 // owner or admin of the active workspace
};

// A scope the user may connect in, with its installation.
struct ToolConnectionScope
{
    ToolScope scope = ToolScope::team;
    QString installationId;
    bool operator==(const ToolConnectionScope&) const = default;
};

// The workspace (for owners and admins with a workspace install), then the user's own install.
QList<ToolConnectionScope> toolConnectionScopes(const ToolDetailState& state, bool isAdmin);
// The sentence under the title, by the kinds of the self-serve methods.
QString toolConnectionsBlurb(const QString& toolName, const QList<ConnectionMethod>& methods);
// The status line of a connection and whether it reads as a warning.
struct ToolConnectionStatus
{
    QString text;
    enum class Tone { success, muted, warning } tone = Tone::muted;
};
ToolConnectionStatus toolConnectionStatus(const ToolConnection& connection);

// One existing connection: its name, health and scope, and "Remove" when the user may.
class ToolConnectionRow final : public QWidget
{
    Q_OBJECT

public:
    ToolConnectionRow(QPointer<ToolDetailNotifier> holder, ToolConnection connection,
                      std::optional<QString> workspaceName, bool removable, QWidget* parent = nullptr);
    ~ToolConnectionRow() override;

    const ToolConnection& connection() const { return _connection; }
    bool isRemoving() const { return _removing; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void remove();
    void placeEnd();
    void fitStatus();

    QPointer<ToolDetailNotifier> _holder;
    ToolConnection _connection;
    bool _removable;
    bool _removing = false;
    QLabel* _name = nullptr;
    QWidget* _statusMark = nullptr;
    QLabel* _statusText = nullptr;
    QWidget* _statusTag = nullptr;
    AppIconButton* _remove = nullptr;
    AppSpinner* _spinner = nullptr;
    AliveToken _alive;
};

// One self-serve method's form: a name, the credential and config fields, "Connect".
class ToolConnectionForm final : public QWidget
{
    Q_OBJECT

public:
    ToolConnectionForm(QPointer<ToolDetailNotifier> holder, StoreTool tool, ConnectionMethod method,
                       QString installationId, std::optional<QString> returnRoomId, QWidget* parent = nullptr);
    ~ToolConnectionForm() override;

    // Every field holds text that is not blank; the name is not needed.
    bool isReady() const;
    bool isSaving() const { return _saving; }
    const std::optional<QString>& error() const { return _error; }

private:
    void refresh();
    void save();

    QPointer<ToolDetailNotifier> _holder;
    StoreTool _tool;
    ConnectionMethod _method;
    QString _installationId;
    std::optional<QString> _returnRoomId;
    AppInput* _name = nullptr;
    QMap<QString, AppInput*> _values; // by field name: a later field of the same name replaces one before
    QList<AppInput*> _inputs;
    QLabel* _errorLabel = nullptr;
    SmallButton* _button = nullptr;
    bool _saving = false;
    std::optional<QString> _error;
    AliveToken _alive;
};

// The card on a tool's page in which the user gives the assistant named credentials for the tool,
// for the workspace or just for themselves, sees the connections with their health and removes them.
// The page keeps one across its renders and hands it each new state, so the chosen scope, the
// typed values and running saves survive.
class ToolConnectionsSection final : public WalletCard
{
    Q_OBJECT

public:
    ToolConnectionsSection(ToolDetailNotifier& holder, const ToolDetailState& state, ToolConnectionsContext context,
                           std::optional<QString> returnRoomId, QWidget* parent = nullptr);
    ~ToolConnectionsSection() override;

    void setState(const ToolDetailState& state, ToolConnectionsContext context);
    ToolScope chosenScope() const { return _chosen; }
    void chooseScope(ToolScope scope);
    // The usable scope shown now; none when no scope is usable.
    std::optional<ToolConnectionScope> currentScope() const;

private:
    void rebuild();
    QWidget* scopePicker(const ToolConnectionScope& current);

    QPointer<ToolDetailNotifier> _holder;
    std::unique_ptr<ToolDetailState> _state;
    ToolConnectionsContext _context;
    std::optional<QString> _returnRoomId;
    ToolScope _chosen = ToolScope::team;
    QLabel* _title = nullptr;
    QLabel* _blurb = nullptr;
    QWidget* _body = nullptr;
    QMap<QString, QPointer<ToolConnectionRow>> _rows;   // by connection id
    QMap<QString, QPointer<ToolConnectionForm>> _forms; // by method key ":" installation id
};

} // namespace tolvik

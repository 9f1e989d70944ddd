#pragma once

#include "models/connectors/connector_accounts.h"
#include "providers/connectors/connector_services.h"
#include "widgets/panels/adaptive_panel.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvik {

class AppButton;
class AppInput;
class CollapsibleSection;
class SettingsFieldNote;
class ThemedLabel;
class StateContainer;

// Registers a remote MCP server with the active workspace: its https address,
// a short name suggested from the address, and optionally a fixed key and the
// header that carries it. Closes with the added server.
class AddMcpServerPanel : public AdaptivePanel
{
public:
    struct Options
    {
        std::function<std::optional<QString>()> workspaceId; // none while the workspace loads
        std::function<QStringList()> serverNames;            // the workspace's servers' names
        std::function<void(const McpServer&)> place;         // into the connectors state
        McpServerConnect connect;                            // empty: adding fails as not signed in
    };

    explicit AddMcpServerPanel(Options options, QWidget* parent = nullptr);
    ~AddMcpServerPanel() override;

    AppInput* urlField() const { return _url; }
    AppInput* nameField() const { return _name; }
    AppInput* keyField() const { return _key; }
    AppInput* headerField() const { return _header; }
    CollapsibleSection* advanced() const { return _advanced; }
    AppButton* addButton() const { return _add; }
    AppButton* cancelButton() const { return _cancel; }
    QString keyHelpText() const;
    const std::optional<QString>& error() const { return _error; }
    bool isSubmitting() const { return _submitting; }
    bool canSubmit() const;

    [[nodiscard]] QCoro::Task<void> submit();

private:
    struct Parts;
    static Parts buildParts();
    AddMcpServerPanel(const Parts& parts, Options options, QWidget* parent);
    void urlChanged(const QString& text);
    void nameChanged(const QString& text);
    void render();

    Options _options;
    AppInput* _url = nullptr;
    AppInput* _name = nullptr;
    AppInput* _key = nullptr;
    AppInput* _header = nullptr;
    ThemedLabel* _keyHelp = nullptr;
    CollapsibleSection* _advanced = nullptr;
    SettingsFieldNote* _errorLine = nullptr;
    AppButton* _add = nullptr;
    AppButton* _cancel = nullptr;
    bool _nameEdited = false;
    bool _fillingName = false;
    bool _submitting = false;
    std::optional<QString> _error;
};

// Opens the panel over `context`'s window; after a server was added, and while
// `context` is still shown, pushes that server's page. Answers the server.
[[nodiscard]] QCoro::Task<std::optional<McpServer>> showAddMcpServerPanel(QWidget* context,
                                                                          AddMcpServerPanel::Options options);
// The same with the window's state: the active workspace and the connectors state.
[[nodiscard]] QCoro::Task<std::optional<McpServer>> showAddMcpServerPanel(QWidget* context, StateContainer& state);

} // namespace tolvik

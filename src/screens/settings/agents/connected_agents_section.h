#pragma once

#include "models/agents/connected_agent.h"

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppIconButton;
class AppInput;
class ChoiceRow;
class ConfiguredAgentsSection;
class SettingsFieldNote;
class StateContainer;

// "ci  tk_9…", or "tk_9…" without a name.
QString connectedCredentialTitle(const AgentCredential& credential);
// "read, write · never used · mbp": scopes, last use, expiry and device.
QString connectedCredentialDetails(const AgentCredential& credential);
// "Revoke ci?", naming the prefix when the key has no name.
QString connectedCredentialRevokeTitle(const AgentCredential& credential);

// The form that issues an agent or a key: a name, the three scopes and the
// submit button, which runs the operation with the trimmed name and the
// chosen scopes in their fixed order.
class ConnectedAgentKeyForm : public QWidget
{
    Q_OBJECT

public:
    using Operation = std::function<QCoro::Task<IssuedAgentKey>(QString name, QStringList scopes)>;

    struct Options
    {
        QString title;
        QString fieldLabel;
        bool nameRequired = false;
        QString submitLabel;
        Operation run;
        // Told of the issued key once; the form holds nothing of it.
        std::function<void(const IssuedAgentKey&)> onIssued;
        std::function<void()> onCancel;
    };

    static constexpr int kNameMaxChars = 100;

    explicit ConnectedAgentKeyForm(Options options, QWidget* parent = nullptr);

    AppInput* nameField() const { return _name; }
    ChoiceRow* scopeRow(const QString& scope) const { return _rows.value(scope); }
    AppButton* submitButton() const { return _submit; }
    AppButton* cancelButton() const { return _cancel; }
    QString errorText() const;
    bool canSubmit() const;
    bool isSubmitting() const { return _submitting; }
    void toggleScope(const QString& scope);

    [[nodiscard]] QCoro::Task<void> submit();

private:
    void render();

    Options _options;
    AppInput* _name = nullptr;
    QVBoxLayout* _rowsColumn = nullptr;
    QHash<QString, ChoiceRow*> _rows;
    SettingsFieldNote* _error = nullptr;
    AppButton* _cancel = nullptr;
    AppButton* _submit = nullptr;
    QSet<QString> _chosen;
    bool _submitting = false;
};

class ConnectedAgentCard;

// The agents page of the settings: the configured agents block, then the
// outside agents the user connected, with their keys. An issued key is shown
// once in a panel only "Done" closes, and is kept nowhere.
class ConnectedAgentsSection : public QWidget
{
public:
    struct Options
    {
        // The agent to open (the route's "agent" query).
        std::optional<QString> agentId;
    };

    ConnectedAgentsSection(StateContainer& state, Options options, QWidget* parent = nullptr);
    ~ConnectedAgentsSection() override;

    ConfiguredAgentsSection* configuredSection() const { return _configured; }
    ConnectedAgentCard* card(const QString& actorId) const;

    // "New agent" and an agent's "New key": the form, then the one-time panel.
    [[nodiscard]] QCoro::Task<void> createAgent();
    [[nodiscard]] QCoro::Task<void> createKey(QString actorId, QString name);
    // The "Refresh" button and F5.
    [[nodiscard]] QCoro::Task<void> refresh();

    [[nodiscard]] static QCoro::Task<void> showSecret(QWidget* context, QString secret);

private:
    [[nodiscard]] QCoro::Task<void> issueWith(ConnectedAgentKeyForm::Options form);
    void render();

    StateContainer* _state;
    Options _options;
    ConfiguredAgentsSection* _configured = nullptr;
    QVBoxLayout* _list = nullptr;
    QWidget* _listHolder = nullptr;
    QHash<QString, QPointer<ConnectedAgentCard>> _cards;
};

// One outside agent with its keys; revokes and the disconnect ask first.
class ConnectedAgentCard : public QWidget
{
    Q_OBJECT

public:
    ConnectedAgentCard(StateContainer& state, ConnectedAgent agent, QWidget* parent = nullptr);

    void setAgent(ConnectedAgent agent);
    const ConnectedAgent& agent() const { return _agent; }
    bool isBusy() const { return _busy; }
    bool isRevoking(const QString& credentialId) const { return _revoking.contains(credentialId); }
    AppButton* newKeyButton() const { return _newKey; }
    AppButton* revokeButton(const QString& credentialId) const;

    [[nodiscard]] QCoro::Task<void> revoke(AgentCredential credential);
    [[nodiscard]] QCoro::Task<void> disconnect();

Q_SIGNALS:
    void newKeyRequested(const QString& actorId, const QString& name);

private:
    void render();

    StateContainer* _state;
    ConnectedAgent _agent;
    bool _busy = false;
    QSet<QString> _revoking;
    QVBoxLayout* _column = nullptr;
    AppButton* _newKey = nullptr;
    QHash<QString, AppButton*> _revokeButtons;
};

} // namespace tolvik

#pragma once

#include "models/agents/configured_agent.h"

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppButton;
class AppInput;
class DocumentTextSetting;
class SaveStatusIndicator;
class SettingsFieldNote;
class StateContainer;
class TimerHandle;

// A team an agent can sit in.
struct AgentSeatOption
{
    QString teamId;
    QString label;
    bool operator==(const AgentSeatOption&) const = default;
};

// "Google Gemini" for "gemini" and so on; any other key as it is.
QString agentModelProviderName(const QString& provider);

// A text field that commits its trimmed text 800 ms after the last change,
// on Enter and on losing the focus; invalid text is never committed.
class AgentAutosaveText : public QWidget
{
    Q_OBJECT

public:
    static constexpr qint64 kDelayMs = 800;

    AgentAutosaveText(const QString& initial, bool readOnly, int maxLength, QString label, bool takeFocus,
                      QWidget* parent = nullptr);
    ~AgentAutosaveText() override;

    // The field follows a new value only while it does not have the focus.
    void setInitial(const QString& initial);
    AppInput* input() const { return _input; }
    QString errorText() const;
    void flush();

Q_SIGNALS:
    void committed(const QString& text);

private:
    std::optional<QString> validate(const QString& text) const;

    QString _initial;
    int _maxLength;
    AppInput* _input;
    std::unique_ptr<TimerHandle> _timer;
};

// One configured agent: a header that toggles it, and when expanded its
// editor (name, brief, teams, model, skills, archive). Keeps no state of its
// own besides the widgets of the open editor.
class ConfiguredAgentCard : public QWidget
{
    Q_OBJECT

public:
    struct Inputs
    {
        ConfiguredAgent agent;
        QList<AgentSeatOption> seats;
        bool expanded = false;
        bool focusName = false;
    };

    static constexpr int kMaxSeats = 20;
    static constexpr int kMaxSkillTags = 20;

    ConfiguredAgentCard(StateContainer& state, Inputs inputs, QWidget* parent = nullptr);
    ~ConfiguredAgentCard() override;

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return _inputs; }
    AgentAutosaveText* nameField() const { return _name; }
    DocumentTextSetting* briefField() const { return _brief; }

    // The shown label of the agent's model.
    static QString modelLabel(const std::optional<QString>& model, const QList<struct AgentModelOption>& options,
                              bool loaded);

    [[nodiscard]] QCoro::Task<void> archive();

Q_SIGNALS:
    void toggled();

private:
    void render();
    void renderHeader();
    void renderEditor();
    void renderRest();
    std::optional<QString> owner() const;
    void sendPatch(ConfiguredAgentPatch patch);

    StateContainer* _state;
    Inputs _inputs;
    QVBoxLayout* _column = nullptr;
    QWidget* _header = nullptr;
    QWidget* _errorLine = nullptr;
    QWidget* _editor = nullptr;
    QVBoxLayout* _editorColumn = nullptr;
    QWidget* _rest = nullptr;
    AgentAutosaveText* _name = nullptr;
    DocumentTextSetting* _brief = nullptr;
};

} // namespace tolvik

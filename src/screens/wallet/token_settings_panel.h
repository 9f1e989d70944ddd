#pragma once

#include "models/wallet/governance_token.h"

#include <qcoro/qcorotask.h>

#include "widgets/ui/controls/small_button.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvik {

class AppInput;
class AppInteraction;
class SettingsSwitchRow;
class StateContainer;
class ThemedLabel;

// Creates or edits a workspace's governance token: name, symbol, key ("gov:" and a slug the name
// suggests until the key is edited), description, a colour of the fixed palette and whether it
// may be sent on. While open it follows the workspace's token in the wallet, filling only the
// fields the user has not changed. Saves through the token holder; a refusal stays in the message
// line. The body of an adaptive panel whose title and buttons it owns (titleLabel, cancelButton,
// saveButton).
class TokenSettingsPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kWidth = 420;
    static constexpr const char* kDefaultColor = "#7B1FA2";

    TokenSettingsPanel(StateContainer& state, QString teamId, std::optional<GovernanceToken> token,
                       QWidget* parent = nullptr);
    ~TokenSettingsPanel() override;

    QString title() const;
    // The first problem of the fields, none when they may be saved.
    std::optional<QString> problem() const;
    // What the message line shows: an error first, else the problem; empty when neither.
    QString messageText() const;
    bool messageIsError() const { return _error.has_value(); }
    bool canSave() const;
    bool isBusy() const { return _busy; }
    bool slugTouched() const { return _slugTouched; }
    const QString& color() const { return _color; }
    bool tradeable() const { return _tradeable; }
    const std::optional<GovernanceToken>& seed() const { return _seed; }

    AppInput* nameField() const { return _name; }
    AppInput* symbolField() const { return _symbol; }
    AppInput* slugField() const { return _slug; }
    AppInput* descriptionField() const { return _description; }
    SettingsSwitchRow* tradeableRow() const { return _tradeableRow; }
    const QList<AppInteraction*>& swatches() const { return _swatches; }
    QLabel* titleLabel() const { return _titleLabel; }
    SmallButton* cancelButton() const { return _cancel; }
    SmallButton* saveButton() const { return _save; }

    void pickColor(const QString& color);
    void setTradeable(bool tradeable);
    // The "Save" button: nothing while there is a problem or a save runs.
    void save();

Q_SIGNALS:
    // A save succeeded or Cancel was pressed: the panel's route should end.
    void finished(bool saved);

protected:
    void showEvent(QShowEvent* event) override;

private:
    friend struct TokenSettingsPanelRuns;
    void reseed(const std::optional<GovernanceToken>& token);
    void setField(AppInput* field, const QString& text);
    void refresh();

    StateContainer& _state;
    QString _teamId;
    std::optional<GovernanceToken> _seed;
    QString _color;
    bool _tradeable = true;
    bool _slugTouched = false;
    bool _busy = false;
    bool _filling = false;
    bool _focused = false;
    std::optional<QString> _error;

    AppInput* _name;
    AppInput* _symbol;
    AppInput* _slug;
    AppInput* _description;
    SettingsSwitchRow* _tradeableRow;
    QList<AppInteraction*> _swatches;
    ThemedLabel* _message;
    QPointer<QLabel> _titleLabel;
    QPointer<SmallButton> _cancel;
    QPointer<SmallButton> _save;
};

// Opens the panel over the window of `context`; completes when it closes.
[[nodiscard]] QCoro::Task<void> showTokenSettingsPanel(QWidget* context, StateContainer& state, QString teamId,
                                                       std::optional<GovernanceToken> token);

} // namespace tolvik

#pragma once

#include "models/chat/rooms/chat_participant.h"
#include "models/wallet/wallet_records.h"

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QStringList>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class AmountField;
class AppInput;
class CurrencyDropdown;
class SmallButton;
class StateContainer;
class ThemedLabel;
class WalletPersonPicker;
class WalletRecipientSearch;

// The currencies one may send: the six fixed ones, then each tradeable token the user holds.
QStringList transferableCurrencies(const WalletSnapshot& wallet);

// Sends an amount of one currency to a member of the workspace the currency belongs to. The
// request key is kept across retries and note edits: after an ambiguous failure a new key could
// send twice. A change of person, currency or amount starts a new request.
class TransferView : public QScrollArea
{
    Q_OBJECT

public:
    explicit TransferView(StateContainer& state, QWidget* parent = nullptr);
    ~TransferView() override;

    QString shownCurrency() const;
    std::optional<QString> transferTeamId() const;
    qint64 available() const;
    bool canSend() const;
    const std::optional<ChatParticipant>& recipient() const { return _recipient; }
    const std::optional<QString>& requestKey() const { return _requestKey; }
    const std::optional<QString>& errorText() const { return _error; }
    const std::optional<QString>& successText() const { return _success; }
    bool isBusy() const { return _busy; }

    void chooseRecipient(const std::optional<ChatParticipant>& person);
    void chooseCurrency(const QString& key);
    void send();

    WalletPersonPicker* picker() const { return _picker; }
    QWidget* noWorkspaceLine() const { return _noWorkspace; }
    CurrencyDropdown* currencyChooser() const { return _currency; }
    AmountField* amountField() const { return _amount; }
    AppInput* noteField() const { return _note; }
    SmallButton* sendButton() const { return _send; }
    QWidget* errorLine() const;
    QWidget* successLine() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    friend struct TransferViewRuns;
    void edited();
    void refresh();
    void placePicker();

    StateContainer& _state;
    QString _chosenCurrency = QStringLiteral("credits");
    std::optional<ChatParticipant> _recipient;
    bool _busy = false;
    std::optional<QString> _error;
    std::optional<QString> _success;
    std::optional<QString> _requestKey;

    QVBoxLayout* _column;
    QVBoxLayout* _pickerSlot;
    WalletPersonPicker* _picker = nullptr;
    WalletRecipientSearch* _search = nullptr;
    std::optional<QString> _pickerTeam;
    QWidget* _noWorkspace = nullptr;
    CurrencyDropdown* _currency;
    AmountField* _amount;
    AppInput* _note;
    QWidget* _errorHolder;
    ThemedLabel* _errorText;
    QWidget* _successHolder;
    ThemedLabel* _successText;
    SmallButton* _send;
};

} // namespace tolvik

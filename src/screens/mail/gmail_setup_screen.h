#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace tolvik {

class StateContainer;
struct GoogleConnectionView;

// The Gmail page under "More Apps": whether Google accounts are connected for
// Gmail, connecting more, disconnecting each, and what the connection offers.
class GmailSetupScreen : public QWidget
{
    Q_OBJECT

public:
    using Navigate = std::function<void(const QString& location)>;

    GmailSetupScreen(StateContainer& container, Navigate navigate, QWidget* parent = nullptr);
    ~GmailSetupScreen() override;

    bool connectedSearch() const { return _connectedSearch; }
    bool isConnecting() const { return _connecting; }
    bool isDisconnecting() const { return _disconnecting; }

private:
    void renderConnection();
    QWidget* connectPrompt(const std::optional<QString>& error);
    QWidget* accountsCard(const GoogleConnectionView& view);
    [[nodiscard]] QCoro::Task<void> connectAccount();
    [[nodiscard]] QCoro::Task<void> disconnectAccount(QString email);

    StateContainer& _container;
    QVBoxLayout* _connectionSlot = nullptr;
    QWidget* _connection = nullptr;
    bool _connectedSearch = true;
    bool _connecting = false;
    bool _disconnecting = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace tolvik

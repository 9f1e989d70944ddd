#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace tolvik {

class GoogleConnectionSlot;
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
    bool isConnecting() const;
    bool isDisconnecting() const;

private:
    QWidget* accountsCard(GoogleConnectionSlot& connection, const GoogleConnectionView& view);

    GoogleConnectionSlot* _connection = nullptr;
    bool _connectedSearch = true;
};

} // namespace tolvik

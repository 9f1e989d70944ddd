#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tolvik {

class AppInput;
class ToolDetailNotifier;
struct ToolDetailState;

// The connections of a tool the user can connect: each connection with a
// "Disconnect" button, and per self-serve method a name and its credential
// fields with "Connect". Failures show in the window's snack bar.
class ToolConnectionsSection : public QWidget
{
public:
    ToolConnectionsSection(ToolDetailNotifier& holder, const ToolDetailState& state,
                           std::optional<QString> returnRoomId, QWidget* parent = nullptr);

private:
    void connectWith(int methodIndex);

    QPointer<ToolDetailNotifier> _holder;
    std::optional<QString> _returnRoomId;
    QString _installationId;
    QList<QList<AppInput*>> _fields; // per method: the name, then its credential fields
};

} // namespace tolvik

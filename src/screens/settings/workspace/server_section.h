#pragma once

#include "models/admin/server_admin_records.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace tolvik {

class StateContainer;

// The sentence the recent changes show for one audit entry, naming people and
// workspaces from the page's names.
QString describeServerChange(const ServerAuditEntry& entry, const ServerAuditNames& names);

// The Server page of the settings: for the server's owners and admins the
// admins, the workspaces' AI ceilings, the assistant monitor link and the
// recent changes; for anyone else a panel saying the page is not theirs.
class ServerSection : public QWidget
{
    Q_OBJECT

public:
    static constexpr const char* kNotAdmin = "Only this server's owners and admins can open this page.";

    ServerSection(StateContainer& state, std::function<void()> onOpenMonitor, QWidget* parent = nullptr);
    ~ServerSection() override;

    // What the page shows now: "error", "loading", "content" or "not_admin".
    QString mode() const { return _mode; }

private:
    void renderGate();
    void loadLists();

    QPointer<StateContainer> _state;
    std::function<void()> _onOpenMonitor;
    QVBoxLayout* _column = nullptr;
    QWidget* _body = nullptr;
    QString _mode;
    QString _shownError;
    bool _wasAdmin = false;
    bool _firstFrameDone = false;
};

} // namespace tolvik

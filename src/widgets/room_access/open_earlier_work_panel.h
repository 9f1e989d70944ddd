#pragma once

#include "core/chat/room_work.h"

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>

#include <functional>

namespace tolvik {

class AdaptivePanel;
class AppButton;
class PanelRoute;

// Asks, before a private room opens to its workspace, whether the tasks and
// documents made there earlier open too. The confirm step gets the flag and
// answers whether the change went through; the panel closes only then.
class OpenEarlierWorkPanel : public QWidget
{
    Q_OBJECT

public:
    using Confirm = std::function<QCoro::Task<bool>(bool openEarlierWork)>;

    OpenEarlierWorkPanel(QString workspaceName, RoomWork work, Confirm confirm, QWidget* parent = nullptr);

    // Opens the panel over the window of `context`; ends when it closes.
    [[nodiscard]] static QCoro::Task<void> show(QWidget* context, QString workspaceName, RoomWork work,
                                                Confirm confirm);

    bool openEarlierWork() const { return _openEarlierWork; }
    void setOpenEarlierWork(bool on);
    bool isBusy() const { return _busy; }
    QString rowText() const;
    AdaptivePanel* panel() const { return _panel; }
    AppButton* confirmButton() const { return _confirm; }
    AppButton* cancelButton() const { return _cancel; }

    [[nodiscard]] QCoro::Task<void> confirm();

private:
    void render();

    QString _workspaceName;
    RoomWork _work;
    Confirm _onConfirm;
    bool _openEarlierWork = true;
    bool _busy = false;
    AdaptivePanel* _panel = nullptr;
    AppButton* _confirm = nullptr;
    AppButton* _cancel = nullptr;
    QWidget* _toggleRow = nullptr;
};

} // namespace tolvik

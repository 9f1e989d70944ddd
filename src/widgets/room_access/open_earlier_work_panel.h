#pragma once

#include "core/chat/room_work.h"
#include "widgets/panels/adaptive_panel.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>

namespace tolvik {

class AlsoEmailToggle;
class AppButton;

// Asks, before a private room opens to its workspace, whether the tasks and
// documents made there earlier open too. The confirm step gets the flag and
// answers whether the change went through; the panel closes only then and
// cannot be dismissed meanwhile.
class OpenEarlierWorkPanel : public AdaptivePanel
{
public:
    using Confirm = std::function<QCoro::Task<bool>(bool openEarlierWork)>;

    OpenEarlierWorkPanel(const QString& workspaceName, const RoomWork& work, Confirm confirm,
                         QWidget* parent = nullptr);
    ~OpenEarlierWorkPanel() override;

    // Opens the panel over the window of `context`; ends when it closes.
    [[nodiscard]] static QCoro::Task<void> open(QWidget* context, QString workspaceName, RoomWork work,
                                                Confirm confirm);

    bool openEarlierWork() const { return _openEarlierWork; }
    void setOpenEarlierWork(bool on);
    bool isBusy() const { return _busy; }
    // "Also open the … that still follow this room".
    QString rowText() const { return roomWorkOfferText(_work); }
    AlsoEmailToggle* toggleRow() const { return _toggle; }
    AppButton* confirmButton() const { return _confirm; }
    AppButton* cancelButton() const { return _cancel; }

    [[nodiscard]] QCoro::Task<void> confirm();

private:
    struct Parts;
    static Parts buildParts(const QString& workspaceName, const RoomWork& work);
    OpenEarlierWorkPanel(const Parts& parts, const RoomWork& work, Confirm confirm, QWidget* parent);
    void render();

    RoomWork _work;
    Confirm _onConfirm;
    bool _openEarlierWork = true;
    bool _busy = false;
    AlsoEmailToggle* _toggle = nullptr;
    AppButton* _confirm = nullptr;
    AppButton* _cancel = nullptr;
};

} // namespace tolvik

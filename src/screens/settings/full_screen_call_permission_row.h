#pragma once

#include "core/calls/call_permissions.h"
#include "providers/calls/full_screen_call_permission.h"

#include <qcoro/qcorotask.h>

#include <QWidget>

#include <functional>

namespace tolvik {

class AppButton;

// A settings row that shows itself only while incoming calls may not be
// presented full screen. It asks again whenever the app comes back to the front,
// since the user changes the permission elsewhere.
class FullScreenCallPermissionRow : public QWidget
{
public:
    // Both required (std::invalid_argument otherwise): its page binds them.
    using Options = FullScreenCallPermissionPorts;

    explicit FullScreenCallPermissionRow(Options options, QWidget* parent = nullptr);
    ~FullScreenCallPermissionRow() override;

    FullScreenCallPermission permission() const { return _permission; }
    AppButton* openButton() const { return _open; }
    // Reads the permission again.
    void refresh();

private:
    [[nodiscard]] QCoro::Task<void> read();
    Options _options;
    FullScreenCallPermission _permission = FullScreenCallPermission::unknown;
    AppButton* _open = nullptr;
    int _readId = 0;
};

} // namespace tolvik

#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace tolvik {

enum class TerminalUploadState { waiting, sending, failed };

// One file the user dropped or picked, on its way into a session.
struct TerminalUpload
{
    int id = 0; // unique within the viewer
    QString name;
    std::function<QCoro::Task<QByteArray>()> read;
    TerminalUploadState state = TerminalUploadState::waiting;
    std::optional<QString> error; // when failed
    bool retryable = false;       // only when the failure said sending again may help
};

} // namespace tolvik

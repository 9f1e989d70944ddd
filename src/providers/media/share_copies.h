#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <optional>
#include <stdexcept>

namespace tolvik {

// Why no copy to share could be had; a snack bar shows it as "Exception: <what>".
class ShareCopyError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct ShareCopyRequest
{
    QString url;
    // The copy's name; none or unusable: "image_<ms>.jpg".
    std::optional<QString> fileName;
    // The picture is the viewer's own: a local path may be shared. Another
    // person's local path names no file of this device.
    bool localAllowed = false;
};

// "image_<ms>.jpg".
QString defaultShareCopyName(qint64 epochMs);

// A local file to hand to the share sheet: the local file as it is, or the
// web address's bytes written to a new temporary file. Only http(s), never a
// private host other than the backend's own. Throws ShareCopyError.
[[nodiscard]] QCoro::Task<QString> shareCopyOf(ShareCopyRequest request);

} // namespace tolvik

#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

#include <stdexcept>

namespace tolvik {

class HttpTransport;

// Why no local file could be had; the text is what follows the action's own
// words in its snack bar ("Could not open editor: ...").
class LocalMediaCopyError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Editing and sharing word their failures differently.
enum class LocalMediaPurpose
{
    edit,
    share,
};

struct LocalMediaRequest
{
    QString url;
    // The copy's name, made plain here; `fallbackName` when it gives nothing.
    QString name;
    QString fallbackName = QStringLiteral("file");
    // Only the viewer's own messages may name a file of this device.
    bool ownMessage = false;
    LocalMediaPurpose purpose = LocalMediaPurpose::share;
    HttpTransport* transport = nullptr; // none: HttpTransport::instance()
    QString folder;                     // empty: temporaryFilesFolder()
};

// A file of this device holding the media's bytes: the viewer's own local
// file as it is; else a copy fetched with one plain GET (no credentials;
// http(s) only, never a loopback or private host other than the backend's
// own) into a new temporary file, which the temporary-file sweep removes
// later. Another sender's local path is never read. Throws
// LocalMediaCopyError, or what the transport throws.
[[nodiscard]] QCoro::Task<QString> localMediaFileFor(LocalMediaRequest request);

} // namespace tolvik

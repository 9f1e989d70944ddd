#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorofwd.h>

#include <functional>
#include <optional>

namespace tolvik {

// Whole-file writes that never leave a torn file behind: the bytes go to a
// temporary file in the target's folder, which is flushed, fsync'ed and renamed
// over the target (POSIX rename replaces it atomically), then the folder is
// fsync'ed so the rename itself survives a crash. Missing folders are created.
//
// All operations on one path run in one serial order, in the order they were
// called, across threads and across the sync and async forms.
class AtomicFile
{
public:
    AtomicFile() = delete;

    using Validator = std::function<bool(const QByteArray&)>;

    // `mode` sets the file's permission bits exactly (e.g. 0600). Without it a
    // replaced file keeps its mode and a new one gets the default (umask).
    static bool write(const QString& path, const QByteArray& data, std::optional<unsigned> mode = std::nullopt);

    // The same on a worker thread; resumes on the caller's thread with the result.
    [[nodiscard]]
    static QCoro::Task<bool> writeAsync(QString path, QByteArray data, std::optional<unsigned> mode = std::nullopt);

    // The file's bytes; nothing when it is missing or unreadable. When `validator`
    // rejects the bytes, the file is moved aside to corruptPath(path) (replacing
    // an older one) so the next start begins clean, and nothing is returned.
    static std::optional<QByteArray> read(const QString& path, const Validator& validator = {});

    // Removes the temporary files that writes of `path` killed half-way left
    // beside it (".<name>.tmp-*"), in the path's order, so no running write
    // loses its own; returns how many went.
    static int removeLeftovers(const QString& path);

    static QString corruptPath(const QString& path) { return path + QLatin1String(".corrupt"); }
};

} // namespace tolvik

#pragma once

#include "utils/json/json_fwd.h"
#include "utils/time/instant.h"

#include <QString>

#include <optional>

namespace tolvik {

// A background import from an outside source into the document library.
struct ExternalImport
{
    QString id;
    QString sourceType = QStringLiteral("github");
    QString sourceRef; // the repository, workspace or folder imported
    QString status = QStringLiteral("pending"); // "pending", "in_progress", "completed", "failed"
    qint64 filesProcessed = 0;
    qint64 fileCount = 0;
    std::optional<QString> errorMessage;
    std::optional<QString> rootEntityId; // the library page the import fills
    std::optional<Instant> lastSyncedAt;

    // Throws RecordFormatError on a text or number field of another type.
    static ExternalImport fromJson(const Json& json);

    bool isRunning() const { return status == QLatin1String("pending") || status == QLatin1String("in_progress"); }
    bool isCompleted() const { return status == QLatin1String("completed"); }
    bool isFailed() const { return status == QLatin1String("failed"); }
    // Processed over total, clamped to [0, 1]; none without a file count.
    std::optional<double> progress() const;

    bool operator==(const ExternalImport&) const = default;
};

} // namespace tolvik

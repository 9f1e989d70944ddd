#pragma once

#include "models/documents/document_file_error.h"
#include "models/documents/document_viewer_kinds.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include "services/backend/backend_api_exception.h"

#include <exception>
#include <stdexcept>

namespace tolvik {

class HttpTransport;

// A plain download answered with a status outside 2xx: a thin type over BackendApiException,
// its kind following the status.
class DownloadStatusError : public BackendApiException
{
public:
    explicit DownloadStatusError(int status);
    int status() const { return _status; }

private:
    int _status;
};

// A failure of the connection itself (refused, unreachable, cut off, timed out), not of the file.
bool isDocumentNetworkError(const std::exception_ptr& error);
// "The file could not be downloaded" with " (<status>)" before the full stop when an answer came.
DocumentFileException documentDownloadError(const std::exception_ptr& error);
// At least four bytes, beginning "%PDF".
bool isPdfSignature(QByteArrayView bytes);
// Whether the file at `path` begins with the PDF signature.
bool fileHasPdfSignature(const QString& path);

// The whole file at `url`, without the product's credentials; an empty body throws
// "The file is empty.", any other failure documentDownloadError of it.
[[nodiscard]] QCoro::Task<QByteArray> downloadDocumentFile(HttpTransport& transport, QString url);
// Reads the first KB of `url` (a range request) and throws unless it is a PDF: a failed read as
// documentDownloadError, other bytes (an expired link's error page) as "Response is not a PDF...".
[[nodiscard]] QCoro::Task<void> checkUrlIsPdf(HttpTransport& transport, QString url);

} // namespace tolvik

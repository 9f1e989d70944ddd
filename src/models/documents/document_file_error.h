#pragma once

#include <QString>

#include <stdexcept>

namespace tolvik {

// The texts file loading shows.
inline constexpr const char* kDocumentFileNotOpened = "The file could not be opened.";
inline constexpr const char* kDocumentFileNotDownloaded = "The file could not be downloaded";
inline constexpr const char* kDocumentFileEmpty = "The file is empty.";
inline constexpr const char* kDocumentFileNoAddress = "The file has no web address.";
inline constexpr const char* kDocumentFileNotPdf = "Response is not a PDF. The signed URL may have expired.";

// The one failure of getting an imported document's file: the sentence the viewers show, and
// whether it came from a missing or broken connection (they then show their offline texts).
class DocumentFileException : public std::runtime_error
{
public:
    DocumentFileException(QString message, bool offline)
        : std::runtime_error(message.toStdString()), _message(std::move(message)), _offline(offline)
    {
    }

    const QString& message() const { return _message; }
    bool offline() const { return _offline; }

private:
    QString _message;
    bool _offline;
};

} // namespace tolvik

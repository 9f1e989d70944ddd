#pragma once

#include "utils/json/json.h"

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tolvik {

// What the feedback panel sends: its text, an optional screenshot and the page it came from.
struct BugReport
{
    QString description; // trimmed
    std::optional<QByteArray> screenshot;
    QString screenshotName; // empty: none
    QString pageId;
};

// A report the upload itself refused to finish ("Not authenticated", "Server error (500)").
class BugReportError : public std::runtime_error
{
public:
    explicit BugReportError(const QString& message);
    // As the failure snack bar tells it: "Exception: " and the message.
    QString text() const;

private:
    QString _message;
};

// The snack bar that tells how a report ended.
struct BugReportNotice
{
    QString text;
    qint64 durationMs = 4000;
};

namespace bug_report {

inline constexpr qint64 kMaxScreenshotBytes = 8 * 1024 * 1024;
inline constexpr int kMinCharacters = 10;
inline constexpr char kUserAgent[] = "Brisko Qt Linux";

// The trimmed length of the description.
int charCount(const QString& description);
bool canSend(const QString& description, bool hasScreenshot);
// The line under the description box; `warning` when characters are still missing.
QString helperLine(const QString& description, bool hasScreenshot, bool* warning = nullptr);
// A dropped path whose extension names an image kind we take.
bool isAcceptedImagePath(const QString& path);
// "Screenshot is 8.0 MB. Max is 8 MB."
QString fileTooLargeMessage(qint64 bytes);
// "Clipboard image is too large (8.0 MB)."
QString clipboardTooLargeMessage(qint64 bytes);

// Sends the report with the token `tokens` gives as the send starts; any 2xx answers its body
// when it is a JSON object and none otherwise. Throws BugReportError ("Not authenticated" with no
// token, nothing sent) or the transport's error.
[[nodiscard]] QCoro::Task<std::optional<Json>> upload(BugReport report,
                                                      std::function<std::optional<QString>()> tokens);

// What a 2xx answer means for the user.
BugReportNotice resultNotice(const std::optional<Json>& body);
// "Bug submission failed: " and the failure's text.
QString failureText(const std::exception_ptr& error);

} // namespace bug_report
} // namespace tolvik

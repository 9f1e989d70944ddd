#include "services/feedback/bug_report_service.h"

#include "core/config/app_constants.h"
#include "services/backend/backend_json_client.h"
#include "services/http/http_transport.h"
#include "utils/async/async_errors.h"

#include <QStringList>

namespace tolvik {
namespace {

QString bugReportMegabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1);
}

QString bugReportNonEmptyText(const Json& body, const char* key)
{
    const auto it = body.find(key);
    if (it == body.end() || !it->is_string())
        return {};
    return qStringFromUtf8(it->get_ref<const std::string&>());
}

HttpMultipartPart bugReportField(const char* name, const QString& value)
{
    HttpMultipartPart part;
    part.name = QString::fromLatin1(name);
    part.data = value.toUtf8();
    return part;
}

} // namespace

BugReportError::BugReportError(const QString& message) : std::runtime_error(message.toStdString()), _message(message)
{
}

QString BugReportError::text() const
{
    return QStringLiteral("Exception: ") + _message;
}

namespace bug_report {

int charCount(const QString& description)
{
    return int(description.trimmed().size());
}

bool canSend(const QString& description, bool hasScreenshot)
{
    return hasScreenshot || charCount(description) >= kMinCharacters;
}

QString helperLine(const QString& description, bool hasScreenshot, bool* warning)
{
    const int count = charCount(description);
    const bool missing = !hasScreenshot && count > 0 && count < kMinCharacters;
    if (warning)
        *warning = missing;
    if (hasScreenshot)
        return QStringLiteral("Text is optional when a screenshot is attached");
    if (missing)
        return QString::number(kMinCharacters - count) + QStringLiteral(" more characters needed");
    return QStringLiteral("Describe with at least 10 characters");
}

bool isAcceptedImagePath(const QString& path)
{
    static const QStringList accepted = {QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                         QStringLiteral("gif"),  QStringLiteral("webp"), QStringLiteral("heic")};
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    return accepted.contains(path.mid(dot + 1).toLower());
}

QString fileTooLargeMessage(qint64 bytes)
{
    return QStringLiteral("Screenshot is ") + bugReportMegabytes(bytes) + QStringLiteral(" MB. Max is 8 MB.");
}

QString clipboardTooLargeMessage(qint64 bytes)
{
    return QStringLiteral("Clipboard image is too large (") + bugReportMegabytes(bytes) + QStringLiteral(" MB).");
}

QCoro::Task<std::optional<Json>> upload(BugReport report, std::function<std::optional<QString>()> tokens)
{
    const std::optional<QString> token = tokens ? tokens() : std::nullopt;
    if (!token || token->isEmpty())
        throw BugReportError(QStringLiteral("Not authenticated"));

    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(AppConstants::backendUrl() + QStringLiteral("/api/v1/bug-reports/"));
    request.bearerToken = *token;
    const QString userAgent = QString::fromLatin1(kUserAgent);
    if (report.screenshot) {
        request.multipart = {bugReportField("error_type", QStringLiteral("user_feedback")),
                             bugReportField("error_message", report.description),
                             bugReportField("user_description", report.description),
                             bugReportField("page_url", report.pageId),
                             bugReportField("user_agent", userAgent)};
        HttpMultipartPart file;
        file.name = QStringLiteral("screenshot");
        file.fileName = report.screenshotName.isEmpty() ? QStringLiteral("screenshot.png") : report.screenshotName;
        file.contentType = QStringLiteral("application/octet-stream");
        file.data = *report.screenshot;
        request.multipart.append(file);
    } else {
        Json body = Json::object();
        body["error_type"] = "user_feedback";
        body["error_message"] = report.description.toStdString();
        body["user_description"] = report.description.toStdString();
        body["page_url"] = report.pageId.toStdString();
        body["user_agent"] = userAgent.toStdString();
        request.setHeader("Content-Type", "application/json");
        request.body = toJsonBytes(body);
    }
    const HttpResponse response = co_await HttpTransport::instance().send(std::move(request));
    // Any 2xx is a success, whatever its body.
    if (!response.isSuccess())
        throw BugReportError(QStringLiteral("Server error (%1)").arg(response.status));
    std::optional<Json> body = parseJson(QByteArrayView(response.body));
    if (!body || !body->is_object())
        co_return std::nullopt;
    co_return body;
}

BugReportNotice resultNotice(const std::optional<Json>& body)
{
    const BugReportNotice plain{QStringLiteral("Submitted — we'll rate it and credits land in your wallet once the "
                                               "reward is verified."),
                                4000};
    if (!body)
        return plain;
    const auto success = body->find("success");
    if (success != body->end() && success->is_boolean() && !success->get<bool>()) {
        const auto reason = body->find("reason");
        const QString why = reason == body->end() || reason->is_null()
            ? QString()
            : (reason->is_string() ? qStringFromUtf8(reason->get_ref<const std::string&>()) : displayText(*reason));
        if (why == QLatin1String("duplicate"))
            return {QStringLiteral("Already reported — we have this one"), 4000};
        if (why == QLatin1String("rate_limited"))
            return {QStringLiteral("Too many bug reports today. Try again tomorrow."), 4000};
        return {QStringLiteral("Could not send: ") + why, 4000};
    }
    const QString diagnosis = bugReportNonEmptyText(*body, "diagnosis");
    const auto taskId = body->find("task_id");
    if (diagnosis.isEmpty() || taskId == body->end() || taskId->is_null())
        return plain;
    QStringList created{QStringLiteral("Created mission")};
    const QString project = bugReportNonEmptyText(*body, "project_name");
    if (!project.isEmpty())
        created.append(QStringLiteral("in ") + project);
    const auto subtasks = body->find("subtask_count");
    const QString subtaskText = subtasks == body->end() || subtasks->is_null() ? QStringLiteral("0")
                                                                                : displayText(*subtasks);
    created.append(QStringLiteral("with ") + subtaskText + QStringLiteral(" subtasks"));
    const auto hours = body->find("estimated_hours");
    if (hours != body->end() && hours->is_number())
        created.append(QStringLiteral("(~") + QString::number(hours->get<double>(), 'f', 1) + QStringLiteral("h)"));
    const QString assignee = bugReportNonEmptyText(*body, "assigned_to_name");
    if (!assignee.isEmpty())
        created.append(QStringLiteral("→ ") + assignee);
    return {QStringLiteral("Diagnosis: ") + diagnosis + QLatin1Char('\n') + created.join(QLatin1Char(' '))
                + QStringLiteral("\nWe're rating your report for credits."),
            8000};
}

QString failureText(const std::exception_ptr& error)
{
    QString text;
    if (const auto* failure = failureAs<BugReportError>(error))
        text = failure->text();
    else if (error)
        text = exceptionText(error);
    return QStringLiteral("Bug submission failed: ") + text;
}

} // namespace bug_report
} // namespace tolvik

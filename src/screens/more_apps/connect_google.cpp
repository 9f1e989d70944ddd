#include "screens/more_apps/connect_google.h"

#include "providers/connectors/google_connection_provider.h"
#include "providers/state/state_container.h"
#include "services/backend/backend_api_exception.h"
#include "services/chat/api_error_message.h"
#include "widgets/common/snack_bar_host.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace tolvik {

namespace {

void connectGoogleSay(const QPointer<QWidget>& context, const QString& text)
{
    if (!context)
        return;
    if (SnackBarHost* snacks = SnackBarHost::forWidget(context))
        snacks->show(SnackBarRequest{text});
}

} // namespace

QString googleConnectFailureText(const std::exception_ptr& error)
{
    // The Google step's own failures are written for the user; the rest read as any failed call.
    try {
        std::rethrow_exception(error);
    } catch (const GoogleConnectException& failure) {
        return failure.message();
    } catch (...) {
        return apiErrorMessage(error);
    }
}

QString googleDisconnectFailureText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const GoogleConnectException& failure) {
        return failure.message();
    } catch (const BackendApiException& failure) {
        return failure.message();
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("Unknown error"); // a foreign exception has no text
    }
}

QCoro::Task<bool> connectGoogleMailAndCalendar(QWidget* context, StateContainer& container, QString successText)
{
    QPointer<QWidget> where(context);
    GoogleConnectionNotifier& notifier = container.read(googleConnectionProvider);
    QPointer<GoogleConnectionNotifier> holder(&notifier);
    std::shared_ptr<GoogleConnections> connections = notifier.connections();
    bool connected = false;
    std::exception_ptr failure;
    try {
        const QStringList apps{QStringLiteral("gmail"), QStringLiteral("calendar")};
        connected = co_await connections->connect(apps);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        connectGoogleSay(where, QStringLiteral("Failed to connect: ") + googleConnectFailureText(failure));
        co_return false;
    }
    if (!connected)
        co_return false;
    if (holder && !holder->isDisposed())
        holder->invalidate();
    connectGoogleSay(where, successText);
    co_return true;
}

} // namespace tolvik

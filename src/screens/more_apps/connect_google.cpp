#include "screens/more_apps/connect_google.h"

#include "providers/connectors/google_connection_provider.h"
#include "providers/state/state_container.h"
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
        connectGoogleSay(where, QStringLiteral("Failed to connect: ") + GoogleConnectionNotifier::connectFailureText(failure));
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

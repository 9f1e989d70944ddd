#include "widgets/agents/alert_url_dialog.h"

#include "widgets/panels/one_time_secret.h"

namespace tolvik {

QCoro::Task<void> showAlertUrlDialog(QWidget* context, WebhookSecret secret)
{
    QList<SecretFieldSpec> fields{{QStringLiteral("URL"), secret.url, false},
                                  {QStringLiteral("Token"), secret.token, true}};
    co_await showOneTimeSecret(
        context, std::move(fields),
        QStringLiteral("Copy the token now: it is shown only once. Send alerts to this URL with an "
                       "\"Authorization: Bearer <token>\" header and a JSON body that includes issue_key."),
        QStringLiteral("Alert URL"));
}

} // namespace tolvik

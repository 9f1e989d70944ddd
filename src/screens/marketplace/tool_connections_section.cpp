#include "screens/marketplace/tool_connections_section.h"

#include "core/theme/app_tokens.h"
#include "providers/marketplace/tool_detail_notifier.h"
#include "services/backend/backend_api_exception.h"
#include "utils/async/async_errors.h"
#include "utils/async/spawn.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/text/plain_text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvik {

namespace {

void toolConnectionsSay(QPointer<QWidget> context, const QString& text)
{
    if (!context)
        return;
    if (SnackBarHost* host = SnackBarHost::forWidget(context))
        host->show(SnackBarRequest{text});
}

QString toolConnectionsFailure(const std::exception_ptr& error)
{
    // Anything else reads the same to the user.
    if (const BackendApiException* refusal = failureAs<BackendApiException>(error))
        return refusal->message();
    return QStringLiteral("Could not update the connection.");
}

QCoro::Task<void> toolConnectionsRun(QPointer<QWidget> context, QCoro::Task<void> work, QString done)
{
    try {
        co_await std::move(work);
        toolConnectionsSay(context, done);
    } catch (...) {
        toolConnectionsSay(context, toolConnectionsFailure(std::current_exception()));
    }
}

QCoro::Task<void> toolConnectionsConnect(QPointer<QWidget> context, QPointer<ToolDetailNotifier> holder,
                                         Json credentials, QString name, QString installationId,
                                         ConnectionMethod method, std::optional<QString> returnRoom)
{
    if (!holder)
        co_return;
    try {
        const bool resumed = co_await holder->connect(Json::object(), std::move(credentials), name, installationId,
                                                      std::move(method), returnRoom);
        toolConnectionsSay(context, resumed ? QStringLiteral("Connected. The waiting work goes on.")
                                            : QStringLiteral("Connected."));
    } catch (...) {
        toolConnectionsSay(context, toolConnectionsFailure(std::current_exception()));
    }
}

} // namespace

ToolConnectionsSection::ToolConnectionsSection(ToolDetailNotifier& holder, const ToolDetailState& state,
                                               std::optional<QString> returnRoomId, QWidget* parent)
    : QWidget(parent), _holder(&holder), _returnRoomId(std::move(returnRoomId)),
      _installationId(state.userInstallationId.value_or(QString()))
{
    setObjectName(QStringLiteral("toolConnectionsSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(plainTextLabel(QStringLiteral("Connections"), ColorRole::TextPrimary, 15, true));
    for (const ToolConnection& connection : state.connections) {
        auto* row = new QHBoxLayout;
        row->addWidget(plainTextLabel(connection.displayName + QStringLiteral(" · ") + connection.status,
                                      ColorRole::TextPrimary, 13),
                       1);
        auto* drop = new AppButton(QStringLiteral("Disconnect"));
        drop->setObjectName(QStringLiteral("toolDisconnect_") + connection.id);
        drop->setVariant(AppButtonVariant::ghost);
        drop->setSize(AppButtonSize::sm);
        const QString id = connection.id;
        QObject::connect(drop, &AppInteraction::tapped, this, [this, id] {
            if (_holder)
                spawn(toolConnectionsRun(QPointer<QWidget>(this), _holder->disconnect(id),
                                         QStringLiteral("Disconnected.")),
                      "tool disconnect");
        });
        row->addWidget(drop);
        column->addLayout(row);
    }
    if (_installationId.isEmpty()) {
        column->addWidget(plainTextLabel(QStringLiteral("Add it to your stack to connect it."),
                                         ColorRole::TextSecondary, 13));
        return;
    }
    const QList<ConnectionMethod> methods = state.selfServeMethods();
    for (int i = 0; i < methods.size(); ++i) {
        const ConnectionMethod& method = methods.at(i);
        QList<AppInput*> inputs;
        auto* name = new AppInput;
        name->setLabel(QStringLiteral("Connection name"));
        name->setObjectName(QStringLiteral("toolConnectionName_") + method.key);
        column->addWidget(name);
        inputs.append(name);
        for (const ConnectionField& field : method.credentialFields) {
            auto* input = new AppInput;
            input->setLabel(field.label);
            input->setObscureText(field.type == QLatin1String("password"));
            input->setObjectName(QStringLiteral("toolConnectionField_") + field.name);
            column->addWidget(input);
            inputs.append(input);
        }
        auto* go = new AppButton(QStringLiteral("Connect") + (method.label ? QStringLiteral(" with ") + *method.label : QString()));
        go->setObjectName(QStringLiteral("toolConnect_") + method.key);
        QObject::connect(go, &AppInteraction::tapped, this, [this, i] { connectWith(i); });
        column->addWidget(go, 0, Qt::AlignLeft);
        _fields.append(inputs);
    }
}

void ToolConnectionsSection::connectWith(int methodIndex)
{
    if (!_holder || methodIndex >= _fields.size())
        return;
    const QList<ConnectionMethod> methods = _holder->state().selfServeMethods();
    if (methodIndex >= methods.size())
        return;
    const ConnectionMethod method = methods.at(methodIndex);
    const QList<AppInput*>& inputs = _fields.at(methodIndex);
    Json credentials = Json::object();
    for (int f = 0; f < method.credentialFields.size() && f + 1 < inputs.size(); ++f)
        credentials[method.credentialFields.at(f).name.toStdString()] = inputs.at(f + 1)->text();
    const QString name = inputs.first()->text().trimmed().isEmpty() ? method.label.value_or(method.key)
                                                                    : inputs.first()->text().trimmed();
    spawn(toolConnectionsConnect(QPointer<QWidget>(this), _holder, std::move(credentials), name, _installationId,
                                 method, _returnRoomId),
          "tool connect");
}

} // namespace tolvik

#include "widgets/forwarding/forward_picker.h"

#include "services/backend/failure_wording.h"
#include "services/chat/chat_service.h"
#include "services/chat/chat_service_errors.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/app_button.h"

#include <QListWidget>
#include <QPointer>
#include <QUuid>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QString forwardPickerRoomLabel(const ChatRoom& room)
{
    if (room.name && !room.name->trimmed().isEmpty())
        return *room.name;
    return QStringLiteral("Chat");
}

QCoro::Task<void> forwardPickerSend(ChatService* service, QList<ChatMessage> messages, QStringList roomIds)
{
    for (const ChatMessage& message : messages) {
        const QString requestId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        co_await service->forwardMessage(message.id, requestId, roomIds);
    }
}

} // namespace

QString forwardFailureMessage(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const BatchCommandRefused& stopped) {
        const qsizetype sent = stopped.doneIds().size();
        if (sent == 0)
            return stopped.message();
        return QStringLiteral("Forwarded %1 %2 before it stopped: ")
                   .arg(sent)
                   .arg(sent == 1 ? QStringLiteral("copy") : QStringLiteral("copies"))
               + stopped.message();
    } catch (const RoomCommandException& refusal) {
        return refusal.message();
    } catch (...) {
        return sendFailureMessage(error, QStringLiteral("forward"));
    }
}

QCoro::Task<std::optional<QStringList>> pickForwardRooms(QWidget* context, QList<ChatRoom> rooms)
{
    PanelBuilder builder = [rooms](PanelRoute& route) -> QWidget* {
        QPointer<PanelRoute> guard(&route);
        auto* list = new QListWidget;
        list->setObjectName(QStringLiteral("forwardPickerRooms"));
        for (const ChatRoom& room : rooms) {
            auto* row = new QListWidgetItem(forwardPickerRoomLabel(room), list);
            row->setData(Qt::UserRole, room.id);
            row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            row->setCheckState(Qt::Unchecked);
        }
        auto* cancel = new AppButton(QStringLiteral("Cancel"));
        cancel->setObjectName(QStringLiteral("forwardPickerCancel"));
        cancel->setVariant(AppButtonVariant::ghost);
        auto* send = new AppButton(QStringLiteral("Forward"));
        send->setObjectName(QStringLiteral("forwardPickerSend"));
        send->setInteractionEnabled(false);
        QObject::connect(list, &QListWidget::itemChanged, send, [list, send] {
            bool any = false;
            for (int i = 0; i < list->count(); ++i)
                any = any || list->item(i)->checkState() == Qt::Checked;
            send->setInteractionEnabled(any);
        });
        QObject::connect(cancel, &AppInteraction::tapped, cancel, [guard] {
            if (guard)
                guard->dismiss();
        });
        QObject::connect(send, &AppInteraction::tapped, send, [guard, list] {
            QStringList picked;
            for (int i = 0; i < list->count(); ++i) {
                if (list->item(i)->checkState() == Qt::Checked)
                    picked.append(list->item(i)->data(Qt::UserRole).toString());
            }
            if (guard && !picked.isEmpty())
                guard->close(picked);
        });
        return new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Forward to")), list, {cancel, send}, 400, 0,
                                 false, true);
    };
    co_return co_await showAdaptivePanel<QStringList>(context, std::move(builder));
}

QCoro::Task<std::optional<ForwardStart>> pickAndForward(QWidget* context, ChatService& chatService, QList<ChatRoom> rooms,
                                                       QString, QList<ChatMessage> messages)
{
    QPointer<QWidget> shown(context);
    QPointer<SnackBarHost> snacks = context ? SnackBarHost::forWidget(context) : nullptr;
    ChatService* service = &chatService;
    const std::optional<QString> userId = service->signedInUserId();
    if (!userId) {
        if (snacks)
            snacks->show({QStringLiteral("You must be logged in to forward messages"), {}, {}, 4000});
        co_return std::nullopt;
    }
    const std::optional<QStringList> picked = co_await pickForwardRooms(context, std::move(rooms));
    if (!picked || picked->isEmpty() || !shown || service->signedInUserId() != userId)
        co_return std::nullopt;
    ForwardStart start{forwardPickerSend(service, std::move(messages), *picked),
                       [service, userId] { return service->signedInUserId() == userId; }};
    co_return start;
}

} // namespace tolvik

#include "galleries/composer/composer_keys_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/chat/composer/composer_commands_notifier.h"
#include "providers/chat/composer/message_input_state.h"
#include "providers/state/listen.h"
#include "widgets/chat/composer/composer_command_picker.h"
#include "widgets/chat/composer/composer_stop_button.h"
#include "widgets/chat/composer/link_edit_dialog.h"
#include "screens/chat/composer/message_input.h"
#include "widgets/ui/text/app_input.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

ComposerKeysGallery::ComposerKeysGallery(Shows shows, QWidget* parent) : QWidget(parent)
{
    resize(720, 560);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(24);
    switch (shows) {
    case Shows::linkDialog:
    case Shows::linkDialogError: {
        auto* dialog = new LinkEditDialog(QStringLiteral("release notes"), this);
        if (shows == Shows::linkDialogError) {
            dialog->urlField()->setText(QStringLiteral("ftp://files.example.com"));
            dialog->save();
        }
        column->addWidget(dialog, 0, Qt::AlignHCenter | Qt::AlignTop);
        break;
    }
    case Shows::stopKeys: {
        // One run the viewer started, then several agents busy in the room.
        const ComposerStopTargets targets[] = {
            {StoppableRun{QStringLiteral("Wendo"), QStringLiteral("run-1")}, std::nullopt},
            {std::nullopt, QStringLiteral("gallery-room")},
        };
        for (const ComposerStopTargets& target : targets) {
            auto state = std::make_unique<MessageInputState>(MessageInputState::Callbacks{}, MessageInputState::Deps{});
            state->start(std::nullopt, QStringLiteral("gallery-user"));
            auto* input = new MessageInput(*state, ChatMediaServices{}, this);
            input->setAgentStop(target, ComposerStopConfig{});
            column->addWidget(input);
            _states.push_back(std::move(state));
        }
        break;
    }
    case Shows::commandPicker: {
        _commands = std::make_unique<ComposerCommandsNotifier>(
            QStringLiteral("gallery-user"), [](std::optional<QString>) -> QCoro::Task<QList<ComposerCommand>> {
                co_return QList<ComposerCommand>{
                    {QStringLiteral("digest"), QStringLiteral("Summarise what happened in this room today")},
                    {QStringLiteral("plan"),
                     QStringLiteral("Draft a plan for the week from the open tasks, the calendar and the notes "
                                    "people left in the team's rooms, then ask before sharing it")},
                    {QStringLiteral("standup"), QString()},
                    {QStringLiteral("todo"), QStringLiteral("Turn a message into a task")},
                };
            });
        auto* picker = new ComposerCommandPicker(QString(), this);
        ComposerCommandsNotifier* commands = _commands.get();
        listen(*commands, picker, [picker](const ComposerCommandsState& now) { picker->setCommands(now); }, true);
        connect(picker, &ComposerCommandPicker::retryRequested, commands, [commands] { commands->invalidate(); });
        picker->setFixedWidth(420);
        column->addWidget(picker, 0, Qt::AlignHCenter | Qt::AlignTop);
        break;
    }
    }
    column->addStretch(1);
}

ComposerKeysGallery::~ComposerKeysGallery() = default;

void ComposerKeysGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik

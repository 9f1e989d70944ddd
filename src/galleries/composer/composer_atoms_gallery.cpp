#include "galleries/composer/composer_atoms_gallery.h"

#include "core/theme/theme_controller.h"
#include "providers/chat/composer/message_input_state.h"
#include "screens/chat/composer/message_input.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

ComposerAtomsGallery::ComposerAtomsGallery(int width, QWidget* parent) : QWidget(parent)
{
    resize(width, 320);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    const QStringList texts = {
        QStringLiteral("Can @[group:g1:Design] look at @[task:t1:Fix login on Safari] before @[here:here:here] "
                       "signs off? Notes in [the brief](https://example.com/brief)."),
        QStringLiteral("Ping @[user:u1:Ann Lee] about @[document:d1:Quarterly platform engineering review and "
                       "roadmap for the second half] and @[paragraph:p1:Intro]"),
    };
    for (const QString& text : texts) {
        // No room selected: the fixtures never reach the chat cache.
        auto state = std::make_unique<MessageInputState>(MessageInputState::Callbacks{}, MessageInputState::Deps{});
        state->start(std::nullopt, QStringLiteral("gallery-user"));
        state->userEdited(text);
        column->addWidget(new MessageInput(*state, ChatMediaServices{}, this));
        _states.push_back(std::move(state));
    }
    column->addStretch(1);
}

ComposerAtomsGallery::~ComposerAtomsGallery()
{
    // The inputs go before the states they show.
    qDeleteAll(findChildren<MessageInput*>(Qt::FindDirectChildrenOnly));
}

void ComposerAtomsGallery::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik

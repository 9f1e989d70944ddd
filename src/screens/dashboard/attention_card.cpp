#include "screens/dashboard/attention_card.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/dashboard/attention_notifier.h"
#include "providers/state/state_container.h"
#include "screens/dashboard/wendo_strip.h"
#include "utils/json/json_read.h"
#include "widgets/ui/text/themed_label.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvik {

namespace {

ThemedLabel* attentionCardText(const QString& text, const TextStyle& style, int ink)
{
    auto* label = new ThemedLabel(
        text, [style] { return style.toFont(); }, [ink] { return currentTokens().ink(ink); });
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

AttentionCard::AttentionCard(StateContainer& state, AttentionItem item, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("attention-card"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* body = new QWidget;
    auto* texts = new QVBoxLayout(body);
    texts->setContentsMargins(16, 16, 16, 16);
    texts->setSpacing(8);
    const Json* summary = JsonRead::object(item.raw(), "summary");
    const auto line = [&](const char* key, const TextStyle& style, int ink) {
        if (!summary)
            return;
        const QString text = JsonRead::text(*summary, key).value_or(QString());
        if (!text.trimmed().isEmpty())
            texts->addWidget(attentionCardText(text, style, ink));
    };
    line("needs", AppleTypography::subheadStyle(), 90);
    line("happened", AppleTypography::bodySmStyle(), 60);
    line("stands", AppleTypography::bodySmStyle(), 60);
    texts->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    const bool done = state.read(attentionProvider).state().doneFor(item.id).has_value();
    _strip = new WendoStrip(state, std::move(item), done);
    column->addWidget(_strip);
}

} // namespace tolvik

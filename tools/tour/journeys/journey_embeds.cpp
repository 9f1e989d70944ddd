// Website embeds: in the demo workspace on the alpha channel (set through the app, as an owner
// may), "/settings/embeds", a new embed, its look and instructions edited and its snippet; the
// embed is archived and the channel and workspace put back at the end.
#include "../tour_kit.h"

#include "app_bootstrap/application.h"
#include "app_bootstrap/tolvik_app.h"
#include "app_bootstrap/window/main_window.h"
#include "core/features/build_channel.h"
#include "providers/embeds/embeds_notifier.h"
#include "providers/features/build_channel_notifier.h"
#include "providers/features/feature_gate_providers.h"
#include "providers/state/state_container.h"
#include "providers/teams/invite_follow.h"
#include "providers/teams/workspace_notifier.h"
#include "screens/settings/document_text_setting.h"
#include "screens/settings/embeds/embed_instructions_editor.h"
#include "widgets/embeds/embed_card.h"
#include "widgets/embeds/embed_look_editor.h"
#include "widgets/embeds/embed_snippet_tabs.h"
#include "widgets/embeds/embed_text_field.h"
#include "widgets/embeds/embeds_section.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"

#include <QPointer>
#include <QScrollArea>

namespace {

const QString kJourneyEmbedName = QStringLiteral("Tour support chat");

tolvik::EmbedsSection* journeyEmbedsSection(QWidget* window)
{
    for (tolvik::EmbedsSection* section : window->findChildren<tolvik::EmbedsSection*>())
        if (section->isVisible())
            return section;
    return nullptr;
}

// The open card of the embed the journey made.
tolvik::EmbedCard* journeyEmbedsCard(QWidget* window)
{
    tolvik::EmbedsSection* section = window ? journeyEmbedsSection(window) : nullptr;
    if (!section || !section->openCard())
        return nullptr;
    tolvik::EmbedCard* card = section->card(*section->openCard());
    return card && card->view().embed.name == kJourneyEmbedName && card->lookEditor() ? card : nullptr;
}

// Scrolls the settings page so that `widget` is in view.
void journeyEmbedsReveal(QWidget* widget)
{
    for (QWidget* up = widget ? widget->parentWidget() : nullptr; up; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
            scroll->ensureWidgetVisible(widget, 0, 24);
            return;
        }
    }
}

} // namespace

QCoro::Task<bool> journeyEmbeds(TourContext& context)
{
    const QString journey = QStringLiteral("embeds");
    tolvik::TolvikApp* root = tourRootView(context);
    QPointer<QWidget> window = context.application->mainWindow();
    auto* state = context.application->findChild<tolvik::StateContainer*>();
    if (!root || !window || !state || context.workspaceId.isEmpty())
        co_return tourFail(context, journey, journey, QStringLiteral("no main window or demo workspace"));

    // Embeds are set up by a team workspace's owners, and released on the alpha channel.
    const std::optional<QString> activeBefore = state->read(tolvik::activeWorkspaceTeamIdProvider).state();
    if (activeBefore != context.workspaceId)
        co_await tolvik::activateWorkspace(*state, context.workspaceId);
    QPointer<tolvik::BuildChannelNotifier> channel(&state->read(tolvik::buildChannelProvider));
    const tolvik::BuildChannel channelBefore = channel->state();
    if (channelBefore != tolvik::BuildChannel::alpha) {
        auto switched = channel->setChannel(tolvik::BuildChannel::alpha);
        co_await std::move(switched);
    }

    bool ok = true;
    std::optional<QString> made;
    tourPrint(QStringLiteral("   opened /settings/embeds ") + tourOpen(*root, QStringLiteral("/settings/embeds")));
    tourRestPointer();
    auto listed = tourCaptureWhen(
        context, journey, QStringLiteral("embeds"),
        [window] {
            tolvik::EmbedsSection* section = window ? journeyEmbedsSection(window) : nullptr;
            return section && section->newButton() && section->view().hydrated && !section->view().loading;
        },
        QStringLiteral("the embeds section did not show its list and \"New embedded Wendo\""));
    ok = co_await std::move(listed);

    if (ok) {
        tolvik::EmbedsSection* section = journeyEmbedsSection(window);
        section->openForm();
        section->form()->input()->setText(kJourneyEmbedName);
        section->form()->submit();
        auto created = tourCaptureWhen(
            context, journey, QStringLiteral("embeds-created"), [window] { return journeyEmbedsCard(window) != nullptr; },
            QStringLiteral("the new embed's card did not open"));
        ok = co_await std::move(created);
        if (tolvik::EmbedCard* card = ok ? journeyEmbedsCard(window) : nullptr)
            made = card->embedId();
    }

    if (ok) {
        tolvik::EmbedLookEditor* look = journeyEmbedsCard(window)->lookEditor();
        look->assistantNameField()->input()->setText(QStringLiteral("Nova"));
        look->assistantNameField()->commit();
        look->accentField()->input()->setText(QStringLiteral("#2f7d6d"));
        look->accentField()->commit();
        look->welcomeField()->input()->setText(QStringLiteral("Hi! Ask me about your order or our products."));
        look->welcomeField()->commit();
        journeyEmbedsReveal(look);
        auto edited = tourCaptureWhen(
            context, journey, QStringLiteral("embeds-look"),
            [window] {
                tolvik::EmbedCard* card = window ? journeyEmbedsCard(window) : nullptr;
                const tolvik::Embed* embed = card ? &card->view().embed : nullptr;
                return embed && embed->assistantName == QStringLiteral("Nova")
                    && embed->accentColor == QStringLiteral("#2f7d6d") && embed->welcomeMessage
                    && card->lookEditor()->preview()->shownName() == QStringLiteral("Nova");
            },
            QStringLiteral("the look edits were not saved or the preview did not follow"));
        ok = co_await std::move(edited);
    }

    if (ok) {
        auto* instructions = dynamic_cast<tolvik::EmbedInstructionsEditor*>(journeyEmbedsCard(window)->instructionsBlock());
        auto editable = tourWaitUntil(
            [instructions = QPointer<tolvik::EmbedInstructionsEditor>(instructions)] {
                return instructions && instructions->setting()->input() && instructions->setting()->input()->isEditable();
            },
            kTourShowCapMs);
        const bool ready = co_await std::move(editable);
        ok = instructions && ready;
        if (ok) {
            instructions->setting()->setText(
                QStringLiteral("Show lists as tables. Answer in the visitor's language. Never promise refunds."));
            auto saving = instructions->setting()->submit();
            co_await std::move(saving);
            journeyEmbedsReveal(instructions);
            const QPointer<tolvik::EmbedsNotifier> holder(&state->read(tolvik::embedsProvider));
            const QString id = made.value_or(QString());
            auto saved = tourCaptureWhen(
                context, journey, QStringLiteral("embeds-instructions"),
                [holder, id] {
                    if (!holder)
                        return false;
                    const auto page = holder->state().instructions.constFind(id);
                    return page != holder->state().instructions.cend() && page->documentId
                        && page->content && page->content->startsWith(QStringLiteral("Show lists as tables."));
                },
                QStringLiteral("the instructions were not saved to a page"));
            ok = co_await std::move(saved);
        } else {
            tourFail(context, journey, QStringLiteral("embeds-instructions"),
                     QStringLiteral("the instructions input did not become editable"));
        }
    }

    if (ok) {
        tolvik::EmbedSnippetTabs* snippets = journeyEmbedsCard(window)->snippetTabs();
        journeyEmbedsReveal(snippets);
        auto shown = tourCaptureWhen(
            context, journey, QStringLiteral("embeds-snippet"),
            [window] {
                tolvik::EmbedCard* card = window ? journeyEmbedsCard(window) : nullptr;
                return card && !card->view().embed.snippets.isEmpty() && card->snippetTabs()->isVisible();
            },
            QStringLiteral("the embed's snippet did not show"));
        ok = co_await std::move(shown);
    }

    // Leave the store as it was: the embed goes, the channel and workspace come back.
    if (made) {
        tolvik::EmbedsNotifier& embeds = state->read(tolvik::embedsProvider);
        auto archived = embeds.archive(*made);
        co_await std::move(archived);
    }
    if (channel && channelBefore != tolvik::BuildChannel::alpha) {
        auto restored = channel->setChannel(channelBefore);
        co_await std::move(restored);
    }
    if (activeBefore && *activeBefore != context.workspaceId)
        co_await tolvik::activateWorkspace(*state, *activeBefore);
    co_return ok;
}

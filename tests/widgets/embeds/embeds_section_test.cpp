#include "widgets/embeds/embed_card.h"
#include "widgets/embeds/embeds_section.h"

#include "support/fakes/fake_clock.h"
#include "widgets/embeds/embed_rotate_panel.h"
#include "widgets/embeds/embed_secret_notice.h"
#include "widgets/settings/settings_row.h"
#include "widgets/embeds/embed_text_field.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/text/app_input.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QSignalSpy>

namespace tolvik {

namespace {

Embed embedNamed(const char* id, const char* name, bool hasSecret = true)
{
    Embed embed;
    embed.id = QString::fromLatin1(id);
    embed.teamId = QStringLiteral("acme");
    embed.name = QString::fromLatin1(name);
    embed.hasSecret = hasSecret;
    return embed;
}

// A section whose cards run on a test clock; each card made is remembered.
struct SectionUnderTest
{
    SectionUnderTest()
        : section([this](const Embed& embed, bool open, QWidget* parent) {
              auto* card = new EmbedCard(EmbedCardView{embed, open, {}, {}, false}, clock, clock, parent);
              made.append(card->embedId());
              return card;
          })
    {
    }
    EmbedsSectionView view(QList<Embed> embeds, bool featureAllowed = true)
    {
        EmbedsSectionView v;
        v.permitted = true;
        v.featureAllowed = featureAllowed;
        v.workspaceName = QStringLiteral("Acme");
        v.embeds = std::move(embeds);
        v.hydrated = true;
        return v;
    }
    bool isOpen(const char* id) { return section.card(QString::fromLatin1(id))->view().open; }

    test::FakeClock clock;
    QStringList made;
    EmbedsSection section;
};

} // namespace

TEST(EmbedsSection, OthersThanOwnersAndAdminsSeeOnlyTheirSentence)
{
    SectionUnderTest t;
    EmbedsSectionView denied = t.view({embedNamed("e1", "Help")});
    denied.permitted = false;
    t.section.setView(denied);
    ASSERT_NE(t.section.deniedState(), nullptr);
    EXPECT_EQ(t.section.deniedState()->titleLabel()->text(), QStringLiteral("Owners and admins only"));
    EXPECT_EQ(t.section.newButton(), nullptr);
    EXPECT_TRUE(t.made.isEmpty()) << "no cards behind the sentence";
}

TEST(EmbedsSection, TheFeaturePolicyDecidesAboutCreatingNotAboutExistingEmbeds)
{
    SectionUnderTest t;
    t.section.setView(t.view({}, false));
    EXPECT_EQ(t.section.newButton(), nullptr);
    ASSERT_NE(t.section.emptyState(), nullptr);
    EXPECT_EQ(t.section.emptyState()->titleLabel()->text(), QStringLiteral("No embedded Wendo yet"));
    EXPECT_TRUE(t.section.emptyState()->messageLabel() == nullptr ||
                t.section.emptyState()->messageLabel()->text().isEmpty() ||
                t.section.emptyState()->messageLabel()->isHidden());

    t.section.setView(t.view({embedNamed("e1", "Help")}, false));
    EXPECT_EQ(t.section.cardOrder(), QStringList{QStringLiteral("e1")});
    EXPECT_EQ(t.section.emptyState(), nullptr);

    t.section.setView(t.view({}, true));
    ASSERT_NE(t.section.newButton(), nullptr);
    EXPECT_EQ(t.section.emptyState()->messageLabel()->text(), QStringLiteral("Put Wendo on your website for your customers."));
}

TEST(EmbedsSection, LoadFailureShowsOnlyWithoutCardsAndSpinnerOnlyBeforeAnything)
{
    SectionUnderTest t;
    EmbedsSectionView loading = t.view({});
    loading.hydrated = false;
    t.section.setView(loading);
    EXPECT_NE(t.section.spinner(), nullptr);
    EXPECT_EQ(t.section.emptyState(), nullptr);

    EmbedsSectionView failed = t.view({});
    failed.error = QStringLiteral("Server down");
    t.section.setView(failed);
    ASSERT_NE(t.section.loadFailure(), nullptr);
    EXPECT_EQ(t.section.loadFailure()->note()->text(), QStringLiteral("Couldn't load your embeds. Server down"));
    EXPECT_EQ(t.section.spinner(), nullptr);
    QSignalSpy retries(&t.section, &EmbedsSection::retryRequested);
    t.section.loadFailure()->retryButton()->activate();
    EXPECT_EQ(retries.size(), 1);

    failed.embeds = {embedNamed("e1", "Help")};
    t.section.setView(failed);
    EXPECT_EQ(t.section.loadFailure(), nullptr) << "cached cards stay and hide the failure";
    EXPECT_EQ(t.section.cardOrder(), QStringList{QStringLiteral("e1")});
}

TEST(EmbedsSection, OneCardIsOpenAtATimeAndACreatedEmbedOpens)
{
    SectionUnderTest t;
    t.section.setView(t.view({embedNamed("e1", "Help"), embedNamed("e2", "Sales")}));
    EXPECT_EQ(t.section.cardOrder(), (QStringList{QStringLiteral("e1"), QStringLiteral("e2")}));
    t.section.card(QStringLiteral("e1"))->header()->activate();
    EXPECT_TRUE(t.isOpen("e1"));
    t.section.card(QStringLiteral("e2"))->header()->activate();
    EXPECT_FALSE(t.isOpen("e1"));
    EXPECT_TRUE(t.isOpen("e2"));
    t.section.card(QStringLiteral("e2"))->header()->activate();
    EXPECT_FALSE(t.isOpen("e2")) << "tapping the open card closes it";

    // A new embed arrives first in the list; its card opens and the other closes.
    t.section.card(QStringLiteral("e1"))->header()->activate();
    t.section.openForm();
    ASSERT_TRUE(t.section.formOpen());
    EXPECT_FALSE(t.section.newButton()->isVisibleTo(&t.section));
    t.section.setView(t.view({embedNamed("e3", "Docs"), embedNamed("e1", "Help"), embedNamed("e2", "Sales")}));
    t.section.created(QStringLiteral("e3"));
    EXPECT_FALSE(t.section.formOpen());
    EXPECT_TRUE(t.isOpen("e3"));
    EXPECT_FALSE(t.isOpen("e1"));
    EXPECT_EQ(t.section.cardOrder().first(), QStringLiteral("e3"));
    EXPECT_EQ(t.made.count(QStringLiteral("e1")), 1) << "cards that stay are kept";
}

TEST(EmbedsSection, TheCreateFormSubmitsATrimmedNameAndShowsTheError)
{
    SectionUnderTest t;
    t.section.setView(t.view({}));
    ASSERT_NE(t.section.emptyState(), nullptr);
    t.section.newButton()->activate();
    ASSERT_TRUE(t.section.formOpen());
    EXPECT_EQ(t.section.emptyState(), nullptr) << "the open form hides the empty state";

    NewEmbedForm* form = t.section.form();
    QSignalSpy asked(&t.section, &EmbedsSection::createRequested);
    form->input()->setText(QStringLiteral("   "));
    EXPECT_FALSE(form->createButton()->interactionEnabled());
    form->submit();
    EXPECT_TRUE(asked.isEmpty());
    form->input()->setText(QStringLiteral("  Support chat "));
    EXPECT_TRUE(form->createButton()->interactionEnabled());
    form->createButton()->activate();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0][0].toString(), QStringLiteral("Support chat"));

    EmbedsSectionView creating = t.view({});
    creating.creating = true;
    t.section.setView(creating);
    EXPECT_TRUE(form->createButton()->isLoading());
    EXPECT_FALSE(form->cancelButton()->interactionEnabled());
    form->submit();
    EXPECT_EQ(asked.size(), 1) << "no second create while one runs";

    EmbedsSectionView refused = t.view({});
    refused.createError = QStringLiteral("Name taken");
    t.section.setView(refused);
    ASSERT_TRUE(t.section.formOpen()) << "the form stays open after a failure";
    EXPECT_TRUE(form->errorNote()->isVisibleTo(form));
    EXPECT_EQ(form->errorNote()->text(), QStringLiteral("Name taken"));
}

TEST(EmbedCard, ABusyCardTakesNoLifecycleActionButKeepsItsFieldsEditable)
{
    test::FakeClock clock;
    Embed noSecret = embedNamed("e1", "Help", false);
    EmbedCard card(EmbedCardView{noSecret, true, {}, {}, false}, clock, clock);
    EXPECT_EQ(card.rotateButton(), nullptr) << "nothing to rotate without a secret";
    ASSERT_NE(card.secretNotice()->revealButton(), nullptr);
    EXPECT_EQ(card.statusButton()->label(), QStringLiteral("Disable"));

    EmbedCardView busy{embedNamed("e1", "Help"), true, {.busy = true, .revealing = true}, {}, false};
    card.setView(busy);
    ASSERT_NE(card.rotateButton(), nullptr);
    for (AppButton* button : {card.previewButton(), card.rotateButton(), card.signOutButton(), card.statusButton(),
                              card.archiveButton()})
        EXPECT_FALSE(button->interactionEnabled()) << button->objectName().toStdString();
    EXPECT_TRUE(card.nameField()->input()->isEditable());

    card.setView(EmbedCardView{embedNamed("e1", "Help"), true, {.busy = true, .archiving = true}, {}, false});
    EXPECT_TRUE(card.archiveButton()->isLoading());
    EXPECT_FALSE(card.signOutButton()->isLoading());

    card.setView(EmbedCardView{embedNamed("e1", "Help"), true, {}, {}, false});
    for (AppButton* button : {card.previewButton(), card.signOutButton(), card.statusButton(), card.archiveButton()})
        EXPECT_TRUE(button->interactionEnabled()) << button->objectName().toStdString();
}

TEST(EmbedCard, TellsCommittedNamesAndShowsItsFailureUntilDismissed)
{
    test::FakeClock clock;
    EmbedCard card(EmbedCardView{embedNamed("e1", "Help"), false, {}, QStringLiteral("Too long"), false}, clock,
                   clock);
    EXPECT_EQ(card.nameField(), nullptr) << "a closed card holds only its header";
    ASSERT_NE(card.failureNote(), nullptr);
    EXPECT_EQ(card.failureNote()->note()->text(), QStringLiteral("That didn't go through. Too long"));
    QSignalSpy dismissed(&card, &EmbedCard::failureDismissed);
    Q_EMIT card.failureNote()->dismissed();
    EXPECT_EQ(dismissed.size(), 1);
    card.setView(EmbedCardView{embedNamed("e1", "Help"), true, {}, {}, false});
    EXPECT_EQ(card.failureNote(), nullptr);

    QSignalSpy names(&card, &EmbedCard::nameCommitted);
    card.nameField()->input()->setText(QStringLiteral(" Desk "));
    card.nameField()->commit();
    card.nameField()->input()->setText(QString());
    card.nameField()->commit();
    ASSERT_EQ(names.size(), 1) << "an emptied name sends nothing";
    EXPECT_EQ(names[0][0].toString(), QStringLiteral("Desk"));
    EXPECT_EQ(card.nameField()->text(), QStringLiteral("Help"));

    Embed disabled = embedNamed("e1", "Help");
    disabled.status = EmbedStatus::disabled;
    card.setView(EmbedCardView{disabled, true, {}, {}, false});
    EXPECT_EQ(card.statusButton()->label(), QStringLiteral("Enable"));
    EXPECT_TRUE(card.header()->isVisibleTo(&card));
}

} // namespace tolvik

namespace tolvik {

TEST(EmbedRotatePanel, TheChoiceNamesTheConfirmAndIsFixedOnceRunning)
{
    EmbedRotatePanel panel;
    EXPECT_FALSE(panel.immediately());
    EXPECT_TRUE(panel.keepOption()->isSelected());
    EXPECT_EQ(panel.confirmButton()->label(), QStringLiteral("Rotate"));

    panel.revokeOption()->activate();
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.immediately());
    EXPECT_TRUE(panel.revokeOption()->isSelected());
    EXPECT_EQ(panel.confirmButton()->label(), QStringLiteral("Rotate and revoke now"));

    QSignalSpy confirmed(&panel, &EmbedRotatePanel::confirmed);
    panel.confirmButton()->activate();
    ASSERT_EQ(confirmed.size(), 1);
    EXPECT_TRUE(confirmed[0][0].toBool());

    panel.setRunning();
    panel.keepOption()->activate();
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel.immediately()) << "the other option changes nothing while the rotation runs";
    EXPECT_FALSE(panel.cancelButton()->interactionEnabled());
    EXPECT_TRUE(panel.confirmButton()->isLoading());
}

} // namespace tolvik

#include "widgets/embeds/embed_links_section.h"

#include "widgets/settings/settings_notes.h"
#include "widgets/settings/settings_row.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace tolvik {

namespace {

EmbedLink embedLinkOf(const Json& json)
{
    return EmbedLink::fromJson(json);
}

SettingsRow* embedLinkRow(EmbedLinksSection& section, const QString& embedId)
{
    for (QWidget* widget : section.findChildren<QWidget*>(QStringLiteral("embed-link-") + embedId))
        if (auto* row = dynamic_cast<SettingsRow*>(widget); row && row->isVisibleTo(&section))
            return row;
    return nullptr;
}

SettingsLoadFailure* embedLinksFailure(EmbedLinksSection& section)
{
    for (auto* failure : section.findChildren<SettingsLoadFailure*>())
        if (failure->isVisibleTo(&section))
            return failure;
    return nullptr;
}

} // namespace

TEST(EmbedLinksSection, RowsNameTheProductAndJoinTheirDetail)
{
    EmbedLinksSection section(QStringLiteral("LINKED PRODUCTS"));
    const EmbedLink full = embedLinkOf(
        Json{{"embed_id", "e1"}, {"product_name", "Widget"}, {"display_name", "Ada"}, {"company_name", "Acme"},
             {"workspace", "Sales"}});
    const EmbedLink bare = embedLinkOf(Json{{"embed_id", "e2"}, {"workspace", "Ops"}});
    section.setView(EmbedLinksView{true, {full, bare}, false, std::nullopt});
    EXPECT_FALSE(section.isHidden());

    SettingsRow* first = embedLinkRow(section, QStringLiteral("e1"));
    ASSERT_TRUE(first);
    EXPECT_EQ(dynamic_cast<SettingsText*>(first->title())->text(), QStringLiteral("Widget"));
    ASSERT_TRUE(first->subtitle());
    EXPECT_EQ(first->subtitle()->text(), QStringLiteral("Ada \u00b7 Acme \u00b7 in Sales"));
    EXPECT_EQ(dynamic_cast<AppButton*>(first->trailing())->label(), QStringLiteral("Unlink"));

    SettingsRow* second = embedLinkRow(section, QStringLiteral("e2"));
    ASSERT_TRUE(second);
    EXPECT_EQ(dynamic_cast<SettingsText*>(second->title())->text(), QStringLiteral("the company's product"));
    EXPECT_EQ(second->subtitle()->text(), QStringLiteral("in Ops"));

    EXPECT_EQ(EmbedLinksSection::confirmTitle(bare), QStringLiteral("Unlink the company's product?"));
    EXPECT_EQ(EmbedLinksSection::confirmMessage(bare),
              QStringLiteral("Its chats leave Tolvik and stay in the company's product only."));
}

TEST(EmbedLinksSection, ShowsNothingWhileLoadingEmptyOrUnreleased)
{
    EmbedLinksSection section(QStringLiteral("LINKED PRODUCTS"));
    const EmbedLink link = embedLinkOf(Json{{"embed_id", "e1"}, {"company_name", "Acme"}});
    struct Case
    {
        EmbedLinksView view;
        bool shown;
    };
    const Case cases[] = {
        {EmbedLinksView{true, {}, true, std::nullopt}, false},           // the first load
        {EmbedLinksView{true, {}, false, std::nullopt}, false},          // no links
        {EmbedLinksView{false, {link}, false, std::nullopt}, false},     // channel without embeds
        {EmbedLinksView{false, {}, false, QStringLiteral("x")}, false},  // not even its failure
        {EmbedLinksView{true, {link}, false, std::nullopt}, true},
        {EmbedLinksView{true, {}, false, QStringLiteral("x")}, true},
    };
    for (const Case& c : cases) {
        section.setView(c.view);
        EXPECT_EQ(!section.isHidden(), c.shown) << c.view.links.size() << " " << c.view.featureOn;
    }
}

TEST(EmbedLinksSection, AFailedReloadReplacesTheRowsWithTheNoteAndRetry)
{
    EmbedLinksSection section(QStringLiteral("LINKED PRODUCTS"));
    const EmbedLink link = embedLinkOf(Json{{"embed_id", "e1"}, {"company_name", "Acme"}});
    section.setView(EmbedLinksView{true, {link}, false, std::nullopt});
    ASSERT_TRUE(embedLinkRow(section, QStringLiteral("e1")));

    section.setView(EmbedLinksView{true, {link}, false, QStringLiteral("Couldn't reach the server.")});
    EXPECT_FALSE(embedLinkRow(section, QStringLiteral("e1"))) << "held links are not shown beside a failure";
    SettingsLoadFailure* failure = embedLinksFailure(section);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->note()->text(), QStringLiteral("Couldn't load your linked products."));
    QSignalSpy retried(&section, &EmbedLinksSection::retryRequested);
    Q_EMIT failure->retryRequested();
    EXPECT_EQ(retried.size(), 1);
}

} // namespace tolvik

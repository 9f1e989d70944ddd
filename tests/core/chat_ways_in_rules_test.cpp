#include "core/chat/ways_in_rules.h"
#include "utils/json/json.h"

#include <gtest/gtest.h>

namespace tolvik {

namespace {

SourceFormField waysInField(const QString& label, SourceFieldType type = SourceFieldType::text,
                            const QString& key = QStringLiteral("old"))
{
    return {key, label, type, false};
}

SourceFormSettings waysInFormOf(int fieldCount)
{
    SourceFormSettings form;
    form.title = QStringLiteral("Contact");
    for (int i = 0; i < fieldCount; ++i)
        form.fields.append(waysInField(QStringLiteral("Question %1").arg(i + 1)));
    return form;
}

} // namespace

TEST(WaysInRulesTest, KindComesFromTheSlugAndTheFormEntry)
{
    struct Case
    {
        const char* slug;
        const char* settings;
        SourceKind kind;
    };
    const Case cases[] = {
        {"github", R"({"form": {"title": "x", "fields": []}})", SourceKind::github},
        {"form-x", "{}", SourceKind::form},
        {"hook-abc", R"({"form": {"title": "x"}})", SourceKind::form},
        {"hook-abc", R"({"form": null})", SourceKind::webhook},
        {"hook-abc", "{}", SourceKind::webhook},
        {"hook-abc", R"("not an object")", SourceKind::webhook},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sourceKindFor(QString::fromLatin1(c.slug), Json::parse(c.settings)), c.kind) << c.slug << c.settings;
}

TEST(WaysInRulesTest, NewSlugsAreThirteenLowerCaseCharacters)
{
    static const QRegularExpression hook(QRegularExpression::anchoredPattern(QStringLiteral("hook-[0-9a-z]{8}")));
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("form-[0-9a-z]{8}")));
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString webhook = newSourceSlug(SourceKind::webhook);
        EXPECT_EQ(webhook.size(), 13);
        EXPECT_TRUE(hook.match(webhook).hasMatch()) << webhook.toStdString();
        EXPECT_TRUE(form.match(newSourceSlug(SourceKind::form)).hasMatch());
        EXPECT_TRUE(hook.match(newSourceSlug(SourceKind::github)).hasMatch());
        seen.insert(webhook);
    }
    EXPECT_GT(seen.size(), 45); // drawn, not fixed
}

TEST(WaysInRulesTest, FieldKeysFromLabels)
{
    struct Case
    {
        QString label;
        QStringList taken;
        QString key;
    };
    const QString fifty(50, QLatin1Char('a'));
    const Case cases[] = {
        {QStringLiteral("Your e-mail"), {}, QStringLiteral("your_e_mail")},
        {QStringLiteral("2nd choice!"), {}, QStringLiteral("nd_choice")},
        {QStringLiteral("???"), {}, QStringLiteral("field")},
        {QStringLiteral("Name"), {QStringLiteral("name")}, QStringLiteral("name_2")},
        {QStringLiteral("Name"), {QStringLiteral("name"), QStringLiteral("name_2")}, QStringLiteral("name_3")},
        {fifty, {}, QString(41, QLatin1Char('a'))},
        {fifty, {QString(41, QLatin1Char('a'))}, QString(39, QLatin1Char('a')) + QStringLiteral("_2")},
        // A cut key may end with "_".
        {QString(40, QLatin1Char('a')) + QStringLiteral(" b"), {}, QString(40, QLatin1Char('a')) + QStringLiteral("_")},
        {QStringLiteral("Grüße"), {}, QStringLiteral("gr_e")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fieldKeyFor(c.label, c.taken), c.key) << c.label.toStdString();
}

TEST(WaysInRulesTest, NormalizeFormLimitsAndKeys)
{
    EXPECT_FALSE(normalizeForm(waysInFormOf(31)));
    EXPECT_FALSE(normalizeForm(waysInFormOf(0)));
    const std::optional<SourceFormSettings> thirty = normalizeForm(waysInFormOf(30));
    ASSERT_TRUE(thirty);
    EXPECT_EQ(thirty->fields.size(), 30);

    SourceFormSettings blankTitle = waysInFormOf(1);
    blankTitle.title = QStringLiteral("   ");
    EXPECT_FALSE(normalizeForm(blankTitle));
    SourceFormSettings blankLabel = waysInFormOf(1);
    blankLabel.fields[0].label = QStringLiteral("   ");
    EXPECT_FALSE(normalizeForm(blankLabel));

    SourceFormSettings edited;
    edited.title = QStringLiteral("  Sales form ");
    edited.description = QStringLiteral("Tell us");
    edited.eventName = QStringLiteral("lead");
    edited.fields = {waysInField(QStringLiteral(" Email "), SourceFieldType::email, QStringLiteral("email")),
                     waysInField(QStringLiteral("email"), SourceFieldType::email, QStringLiteral("kept?")),
                     waysInField(QStringLiteral("Work email"), SourceFieldType::email, QStringLiteral("email"))};
    edited.refs = {QStringLiteral("stale")};
    const std::optional<SourceFormSettings> cleaned = normalizeForm(edited);
    ASSERT_TRUE(cleaned);
    EXPECT_EQ(cleaned->title, QStringLiteral("Sales form"));
    EXPECT_EQ(cleaned->description, QStringLiteral("Tell us"));
    EXPECT_EQ(cleaned->eventName, QStringLiteral("lead"));
    EXPECT_EQ(cleaned->fields[0].label, QStringLiteral("Email"));
    EXPECT_EQ(cleaned->fields[0].key, QStringLiteral("email"));
    EXPECT_EQ(cleaned->fields[1].key, QStringLiteral("email_2"));
    EXPECT_EQ(cleaned->fields[2].key, QStringLiteral("work_email"));
    EXPECT_EQ(cleaned->refs, (QStringList{QStringLiteral("email:{body.email}"), QStringLiteral("email:{body.email_2}"),
                                          QStringLiteral("email:{body.work_email}")}));
}

TEST(WaysInRulesTest, RefsAndDefaults)
{
    const QList<SourceFormField> fields{{QStringLiteral("a"), QStringLiteral("A"), SourceFieldType::text, false},
                                        {QStringLiteral("b"), QStringLiteral("B"), SourceFieldType::email, false},
                                        {QStringLiteral("c"), QStringLiteral("C"), SourceFieldType::email, true}};
    EXPECT_EQ(formRefs(fields), (QStringList{QStringLiteral("email:{body.b}"), QStringLiteral("email:{body.c}")}));

    const SourceFormSettings form = defaultFormSettings(QStringLiteral("Sales form"));
    EXPECT_EQ(toJsonString(form.toJson()),
              QStringLiteral(R"({"title":"Sales form","fields":[{"key":"name","label":"Name","type":"text","required":true},)"
                             R"({"key":"email","label":"Email","type":"email","required":true},)"
                             R"({"key":"message","label":"Message","type":"textarea","required":false}],)"
                             R"("refs":["email:{body.email}"]})"));
    EXPECT_EQ(SourceFormSettings::tryParse(form.toJson()), form);
}

TEST(WaysInRulesTest, ParsingNeverThrowsAndDropsWhatItCannotRead)
{
    struct Case
    {
        const char* json;
        bool parses;
        int fields;
    };
    const Case cases[] = {
        {R"({"title": "T"})", false, 0},
        {R"({"title": "T", "fields": "x"})", false, 0},
        {R"({"title": 3, "fields": []})", false, 0},
        {R"([1])", false, 0},
        {R"({"title": "T", "fields": [1, {"key": 1, "label": "x"}, {"key": "k"}]})", true, 0},
        {R"({"title": "T", "fields": [{"key": "k", "label": "L"}], "refs": "x", "description": 5, "event_name": []})",
         true, 1},
    };
    for (const Case& c : cases) {
        std::optional<SourceFormSettings> form;
        EXPECT_NO_THROW(form = SourceFormSettings::tryParse(Json::parse(c.json))) << c.json;
        EXPECT_EQ(form.has_value(), c.parses) << c.json;
        if (form) {
            EXPECT_EQ(form->fields.size(), c.fields) << c.json;
        }
    }
    const std::optional<SourceFormSettings> odd = SourceFormSettings::tryParse(Json::parse(
        R"({"title": "T", "fields": [], "refs": ["a", 2, "b"], "description": 5, "event_name": "e"})"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->refs, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(odd->description);
    EXPECT_EQ(odd->eventName, QStringLiteral("e"));

    const std::optional<SourceFormField> field = SourceFormField::tryParse(
        Json::parse(R"({"key": "k", "label": "L", "type": "Email", "required": "true"})"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->type, SourceFieldType::text);
    EXPECT_FALSE(field->required);
    EXPECT_EQ(parseSourceFieldType(Json("textarea")), SourceFieldType::textarea);
    EXPECT_EQ(parseSourceFieldType(Json("Email")), SourceFieldType::text);
    EXPECT_EQ(parseSourceFieldType(nullptr), SourceFieldType::text);
}

TEST(WaysInRulesTest, PublicFormLinks)
{
    struct Case
    {
        std::optional<QString> formUrl;
        QString web;
        std::optional<QString> link;
    };
    const Case cases[] = {
        {QStringLiteral("https://api.other.io/api/forms/a1/b2/"), QStringLiteral("https://app.tolvik.io"),
         QStringLiteral("https://app.tolvik.io/f/a1/b2")},
        {QStringLiteral("https://api.other.io/forms/a1/b2"), QStringLiteral("https://app.tolvik.io//"),
         QStringLiteral("https://app.tolvik.io/f/a1/b2")},
        {QStringLiteral("https://api.other.io/forms/a"), QStringLiteral("https://app.tolvik.io"), std::nullopt},
        {QStringLiteral("https://api.other.io/forms/a/b/c"), QStringLiteral("https://app.tolvik.io"), std::nullopt},
        {QStringLiteral("https://api.other.io/forms//b"), QStringLiteral("https://app.tolvik.io"), std::nullopt},
        {QString(), QStringLiteral("https://app.tolvik.io"), std::nullopt},
        {std::nullopt, QStringLiteral("https://app.tolvik.io"), std::nullopt},
        {QStringLiteral("http://[::1/forms/a/b"), QStringLiteral("https://app.tolvik.io"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(publicFormLink(c.formUrl, c.web), c.link) << c.formUrl.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(WaysInRulesTest, ChannelRowMode)
{
    EXPECT_EQ(slackChannelRowMode(true, true, false, false), SlackChannelRowMode::stoppable);
    EXPECT_EQ(slackChannelRowMode(true, false, true, true), SlackChannelRowMode::named);
    EXPECT_EQ(slackChannelRowMode(false, true, true, true), SlackChannelRowMode::connectable);
    EXPECT_EQ(slackChannelRowMode(false, true, false, true), SlackChannelRowMode::hidden);
    EXPECT_EQ(slackChannelRowMode(false, true, true, false), SlackChannelRowMode::hidden);
    EXPECT_EQ(slackChannelRowMode(false, false, true, true), SlackChannelRowMode::hidden);
    EXPECT_FALSE(managesWorkspaceChannels(true, true, false));
    EXPECT_TRUE(managesWorkspaceChannels(true, true, true));
}

} // namespace tolvik

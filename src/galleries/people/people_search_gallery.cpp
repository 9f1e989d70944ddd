#include "galleries/people/people_search_gallery.h"

#include "core/theme/app_tokens.h"
#include "core/theme/theme_controller.h"
#include "providers/teams/workspace_people_search.h"
#include "providers/presence/presence_providers.h"
#include "providers/state/state_container.h"
#include "utils/async/completer.h"
#include "utils/json/json.h"
#include "widgets/mail/also_email_toggle.h"
#include "widgets/mail/mail_attachment_widget.h"
#include "widgets/mail/mail_folder_lens.h"
#include "widgets/people/address_avatar.h"
#include "widgets/sharing/invite_by_email_row.h"
#include "screens/sharing/people_search_results.h"
#include "widgets/sharing/person_row.h"
#include "widgets/display/principal_tag.h"
#include "widgets/display/retry_line.h"
#include "screens/people/workspace_people_picker.h"
#include "widgets/sharing/search_status.h"
#include "widgets/ui/controls/small_button.h"

#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QPalette>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvik {

namespace {

void peopleGalleryGround(QWidget* page)
{
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, currentTokens().color(ColorRole::Background));
    palette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextPrimary));
    page->setPalette(palette);
}

QLabel* peopleGalleryCaption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A captioned grid: a caption on the left of each control.
class PeopleGalleryRows
{
public:
    explicit PeopleGalleryRows(QWidget* page) : _page(page), _grid(new QGridLayout(page))
    {
        _grid->setContentsMargins(24, 24, 24, 24);
        _grid->setHorizontalSpacing(24);
        _grid->setVerticalSpacing(12);
    }
    void add(const QString& caption, QWidget* widget)
    {
        _grid->addWidget(peopleGalleryCaption(caption, _page), _row, 0, Qt::AlignTop);
        _grid->addWidget(widget, _row++, 1);
    }
    void finish()
    {
        _grid->setRowStretch(_row, 1);
        _grid->setColumnStretch(1, 1);
    }

private:
    QWidget* _page;
    QGridLayout* _grid;
    int _row = 0;
};

ChatParticipant peopleGalleryParticipant(const char* id, const char* name, bool agent = false)
{
    ChatParticipant participant;
    participant.id = QString::fromLatin1(id);
    participant.name = QString::fromLatin1(name);
    if (agent) {
        participant.actorKind = QStringLiteral("agent");
        participant.purposeBuiltSeat = true;
    }
    return participant;
}

// A results list whose search has already ended the given way.
PeopleSearchResults* peopleGalleryResults(const QString& query, int outcome, QWidget* parent)
{
    PeopleSearchResultsConfig config;
    config.query = query;
    config.sectionLabel = QStringLiteral("Not in call");
    config.searchFunction = std::make_shared<const ParticipantSearchFunction>(
        [outcome](QString) -> QCoro::Task<QList<ChatParticipant>> {
            if (outcome == 0) {
                // Never answers: the page shows the search running.
                static Completer<QList<ChatParticipant>> pending;
                co_return co_await pending.task();
            }
            if (outcome == 1)
                throw std::runtime_error("offline");
            if (outcome == 2)
                co_return QList<ChatParticipant>{peopleGalleryParticipant("u-ana", "Ana Lee"),
                                                 peopleGalleryParticipant("u-bo", "Bo Berg"),
                                                 peopleGalleryParticipant("seat-1", "Research agent", true)};
            co_return QList<ChatParticipant>();
        });
    config.trailingBuilder = [](const ChatParticipant&) { return new SmallButton(QStringLiteral("Ring")); };
    config.inviteCallback = [](QString) -> QCoro::Task<void> { co_return; };
    auto* results = new PeopleSearchResults(config, parent);
    if (outcome != 0)
        results->controller().retry(); // settle at once, without the debounce
    return results;
}

} // namespace

PeopleSearchGallery::PeopleSearchGallery(const QString& page, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("people-search-gallery"));
    peopleGalleryGround(this);
    PeopleGalleryRows rows(this);
    const auto add = [&rows](const QString& caption, QWidget* widget) { rows.add(caption, widget); };

    if (page == QLatin1String("results")) {
        resize(760, 640);
        add(QStringLiteral("Loading"), peopleGalleryResults(QStringLiteral("ana"), 0, this));
        add(QStringLiteral("Failed"), peopleGalleryResults(QStringLiteral("ana"), 1, this));
        add(QStringLiteral("Found"), peopleGalleryResults(QStringLiteral("an"), 2, this));
        add(QStringLiteral("Invite"), peopleGalleryResults(QStringLiteral("x@y.io"), 3, this));
    } else {
        resize(760, 560);
        PersonRowConfig member;
        member.name = QStringLiteral("Ana Lee");
        member.id = QStringLiteral("u-ana");
        member.detail = QStringLiteral("Acme · ana@acme.io");
        member.trailing = {new PrincipalTag(QStringLiteral("Member"))};
        add(QStringLiteral("Person"), new PersonRow(member, this));
        PersonRowConfig outside;
        outside.name = QStringLiteral("Otto Out");
        outside.id = QStringLiteral("u-otto");
        outside.nameSuffix = QStringLiteral(" (you)");
        outside.detail = QStringLiteral("Not in Acme · otto@else.org");
        outside.trailing = {new PrincipalTag(QStringLiteral("External"), true)};
        outside.onTap = [] {};
        add(QStringLiteral("Outside"), new PersonRow(outside, this));
        PersonRowConfig agent;
        agent.name = QStringLiteral("Research agent");
        agent.agent = true;
        agent.agentSeatId = QStringLiteral("seat-1");
        agent.trailing = {new PrincipalTag(QStringLiteral("Agent"))};
        add(QStringLiteral("Agent"), new PersonRow(agent, this));
        PersonRowConfig address;
        address.name = QStringLiteral("guest@mail.io");
        address.avatar = new AddressAvatar;
        address.trailing = {new PrincipalTag(QStringLiteral("Email invite"))};
        add(QStringLiteral("Address"), new PersonRow(address, this));
        add(QStringLiteral("Invite"), new InviteByEmailRow(QStringLiteral("new@mail.io"), false, this));
        add(QStringLiteral("Inviting"), new InviteByEmailRow(QStringLiteral("new@mail.io"), true, this));
        add(QStringLiteral("Searching"), new SearchStatus(true, false, {}, this));
        add(QStringLiteral("Failed"), new SearchStatus(false, true, [] {}, this));
        add(QStringLiteral("Retry line"), new RetryLine(QStringLiteral("Couldn't load guests."), [] {}, this));
    }
    rows.finish();
}

PeoplePickerGallery::PeoplePickerGallery(bool narrow, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("people-picker-gallery"));
    peopleGalleryGround(this);
    resize(narrow ? 380 : 760, 560);
    _root = new StateContainer(this);
    _scope = new StateContainer(
        *_root, {ownUserIdProvider.overrideWithValue(std::optional<QString>(QStringLiteral("u-me"))),
                 workspaceNameProvider.overrideWith([](StateContainer& c, const std::optional<QString>&) {
                     return OptionalTextNotifier::create(
                         c, [](Watch&) { return std::optional<QString>(QStringLiteral("Acme")); });
                 })},
        this);

    const auto user = [](const char* id, const char* name, const char* email, const char* standing = nullptr,
                         bool agent = false) {
        User person;
        person.id = QString::fromLatin1(id);
        person.displayName = QString::fromLatin1(name);
        person.email = QString::fromLatin1(email);
        if (standing)
            person.standing = QString::fromLatin1(standing);
        if (agent) {
            person.actorKind = QStringLiteral("agent");
            person.isPurposeBuilt = true;
        }
        return person;
    };
    WorkspacePeoplePickerConfig config;
    config.roster = QList<User>{user("u-ana", "Ana Lee", "ana@acme.io", "member"),
                                user("u-anders", "Anders Berg", "anders@acme.io", "member"),
                                user("u-hanna", "Hanna Out", "hanna@else.org", "outside"),
                                user("seat-1", "Analyst", "", nullptr, true)};
    config.hint = QStringLiteral("Search people");
    config.onPick = [](const User&) {};
    config.onUseName = [](const QString&) {};
    config.useNameLabel = QStringLiteral("Use this name");
    config.trailingFor = [](const User& person) -> std::optional<QList<QWidget*>> {
        if (person.standing == QStringLiteral("outside"))
            return QList<QWidget*>{new PrincipalTag(QStringLiteral("External"), true)};
        return std::nullopt;
    };
    auto* picker = new WorkspacePeoplePicker(*_scope, config);
    picker->setQuery(QStringLiteral("an"));

    WorkspacePeoplePickerConfig empty = config;
    empty.roster = QList<User>{};
    empty.onUseName = nullptr;
    empty.emptyText = QStringLiteral("No one in this workspace matches.");
    auto* nobody = new WorkspacePeoplePicker(*_scope, empty);
    nobody->setQuery(QStringLiteral("zed"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(peopleGalleryCaption(QStringLiteral("Roster, typed \"an\""), this));
    column->addWidget(picker);
    column->addWidget(peopleGalleryCaption(QStringLiteral("Nobody matches"), this));
    column->addWidget(nobody);
    column->addStretch(1);
}

PeoplePickerGallery::~PeoplePickerGallery()
{
    // The pickers read the scopes until they go.
    qDeleteAll(findChildren<WorkspacePeoplePicker*>(QString(), Qt::FindDirectChildrenOnly));
    delete _scope;
    delete _root;
}

MailControlsGallery::MailControlsGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mail-controls-gallery"));
    peopleGalleryGround(this);
    resize(760, 620);
    PeopleGalleryRows rows(this);
    const auto add = [&rows](const QString& caption, QWidget* widget) { rows.add(caption, widget); };

    auto* lens = new MailFolderLens([](std::optional<MailFolder> folder) -> QWidget* {
        auto* area = new QScrollArea;
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        auto* rows = new QWidget;
        auto* column = new QVBoxLayout(rows);
        // The list's own top padding keeps its first row under the pills.
        column->setContentsMargins(12, 48, 12, 0);
        const QStringList all{QStringLiteral("Quarterly report (inbox, sent)"), QStringLiteral("Guests only"),
                              QStringLiteral("Invoice #42 (inbox)")};
        for (const QString& item : all) {
            if (!folder || (*folder == MailFolder::inbox && item.contains(QLatin1String("inbox"))))
                column->addWidget(peopleGalleryCaption(item, rows));
        }
        column->addStretch(1);
        area->setWidget(rows);
        return area;
    }, this);
    lens->setFixedHeight(150);
    lens->choose(MailFolder::inbox);
    add(QStringLiteral("Mail lens"), lens);
    add(QStringLiteral("Also email"),
        new AlsoEmailToggle(true, [](bool) {}, QStringLiteral("They get each new message by email."),
                            AlsoEmailToggle::captionLabel(QStringLiteral("Also add as email recipient")), this));
    add(QStringLiteral("History"), new ShareHistoryToggle(false, [](bool) {}, this));
    add(QStringLiteral("Theirs"),
        new MailAttachmentWidget(Json{{"filename", "REPORT.PDF"}, {"mime_type", "application/octet-stream"},
                                      {"size", 1536}, {"provider_attachment_id", "att-1"},
                                      {"ai_summary", "Quarterly numbers with a short outlook for the next two quarters."}},
                                 false, QStringLiteral("m-1"), this));
    add(QStringLiteral("Own"), new MailAttachmentWidget(Json{{"name", "holiday.jpg"}, {"size", 2097152},
                                                             {"url", "https://example.com/holiday.jpg"}},
                                                        true, QStringLiteral("m-2"), this));
    add(QStringLiteral("Inert"), new MailAttachmentWidget(Json{{"type", "video/mp4"}}, false, QStringLiteral("m-3"), this));
    rows.finish();
}

} // namespace tolvik

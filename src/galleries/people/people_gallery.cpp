#include "galleries/people/people_gallery.h"

#include "core/theme/theme_controller.h"
#include "galleries/kit/gallery_captions.h"
#include "widgets/people/alert_picture_avatar.h"
#include "widgets/people/initial_avatar.h"
#include "widgets/people/person_avatar.h"
#include "widgets/people/person_faces.h"
#include "widgets/people/person_name.h"
#include "widgets/ui/controls/app_badge.h"
#include "widgets/ui/controls/glyph_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {
QHBoxLayout* peopleGalleryRow(QVBoxLayout* page, const QString& title)
{
    return galleryCaptionedRow(page, title, 12);
}

QList<PersonFace> peopleGalleryFaces(int n)
{
    static const char* const names[] = {"Ada Lovelace", "Grace Hopper", "Alan Turing", "Katherine Johnson",
                                        "Linus Torvalds", "Margaret Hamilton"};
    QList<PersonFace> out;
    for (int i = 0; i < n; ++i)
        out.append({QString(), QStringLiteral("gallery-%1").arg(i), QString::fromUtf8(names[i])});
    return out;
}
} // namespace

PeopleGallery::PeopleGallery(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("peopleGallery"));
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(24, 24, 24, 24);
    page->setSpacing(10);

    auto* sizes = peopleGalleryRow(page, QStringLiteral("Avatars xs, sm, md, lg, xl"));
    const PersonAvatarSize all[] = {PersonAvatarSize::xs, PersonAvatarSize::sm, PersonAvatarSize::md,
                                    PersonAvatarSize::lg, PersonAvatarSize::xl};
    int i = 0;
    for (PersonAvatarSize size : all) {
        const auto face = peopleGalleryFaces(6)[i++];
        sizes->addWidget(new PersonAvatar({face.name, face.id, {}, size}), 0, Qt::AlignBottom);
    }
    sizes->addStretch();

    auto* names = peopleGalleryRow(page, QStringLiteral("Names"));
    for (const PersonFace& face : peopleGalleryFaces(3)) {
        names->addWidget(new PersonAvatar({face.name, face.id, {}, PersonAvatarSize::sm}));
        names->addWidget(new PersonName({face.name, face.id}));
    }
    names->addStretch();

    auto* faces = peopleGalleryRow(page, QStringLiteral("Face stacks: 1, 3, 6"));
    for (int n : {1, 3, 6})
        faces->addWidget(new PersonFaces(peopleGalleryFaces(n)));
    faces->addStretch();

    auto* initials = peopleGalleryRow(page, QStringLiteral("Initial and alert avatars"));
    initials->addWidget(new InitialAvatar({32, QStringLiteral("Design team")}));
    initials->addWidget(new InitialAvatar({32, QStringLiteral("Design team"), {}, {}, {}, true}));
    initials->addWidget(new AlertPictureAvatar({{}, QStringLiteral("Build bot"), QStringLiteral("bot-1"), {}}));
    initials->addWidget(new AlertPictureAvatar({{}, QStringLiteral("Ada Lovelace"), QStringLiteral("gallery-0"),
                                                QStringLiteral("gallery-0")}));
    initials->addWidget(new AlertPictureAvatar({{}, QStringLiteral("Tolvik"), {}, {}, true}));
    initials->addStretch();

    auto* navBadges = peopleGalleryRow(page, QStringLiteral("Count bubbles: alert, filter, unread, call; 7, 42, 100"));
    for (NavBadgeTone tone : {NavBadgeTone::alert, NavBadgeTone::filter, NavBadgeTone::unread, NavBadgeTone::call})
        for (int count : {7, 42, 100})
            navBadges->addWidget(new NavBadge({count, tone, {}, false, true, 99}));
    auto* icon = new QLabel;
    icon->setFixedSize(24, 24);
    icon->setStyleSheet(QStringLiteral("background: palette(mid); border-radius: 6px;"));
    auto* host = new QWidget;
    host->setFixedSize(48, 32);
    icon->setParent(host);
    icon->move(8, 6);
    (new NavBadge({3, NavBadgeTone::alert}))->placeOver(icon);
    navBadges->addWidget(host);
    navBadges->addStretch();

    auto* pills = peopleGalleryRow(page, QStringLiteral("Pill badges"));
    pills->addWidget(new AppBadge({QStringLiteral("Blocked")}));
    AppBadgeConfig filter{QStringLiteral("Open")};
    filter.variant = AppBadgeVariant::filter;
    filter.pressable = true;
    filter.count = 12;
    pills->addWidget(new AppBadge(filter));
    filter.label = QStringLiteral("Selected");
    filter.selected = true;
    filter.size = AppBadgeSize::md;
    pills->addWidget(new AppBadge(filter));
    pills->addStretch();

    auto* glyphs = peopleGalleryRow(page, QStringLiteral("Filled glyphs"));
    const QColor accent = currentTokens().colors.accentPink;
    for (char32_t glyph : {kIconHeart, kIconBookmark, kIconPin}) {
        glyphs->addWidget(new AppFilledIcon(glyph, false, 24, accent));
        glyphs->addWidget(new AppFilledIcon(glyph, true, 24, accent));
    }
    glyphs->addStretch();
    page->addStretch();
    resize(720, 520);
}

PeopleGallery::~PeopleGallery() = default;

void PeopleGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().colors.systemBackground);
}

} // namespace tolvik

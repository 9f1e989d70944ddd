#include "widgets/people/person_faces.h"

#include "core/theme/apple_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/people/person_avatar.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tolvik {

namespace {
// The detail-surface circle behind one face; it reads as a ring where faces overlap.
class PersonFaceRing : public QWidget
{
public:
    explicit PersonFaceRing(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(PersonFaces::kFaceBox, PersonFaces::kFaceBox);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppleColors::getSurfaceDetail(currentTokens().brightness));
        painter.drawEllipse(rect());
    }
};
} // namespace

PersonFaces::PersonFaces(QList<PersonFace> people, QString roomId, QWidget* parent)
    : QWidget(parent), _people(std::move(people))
{
    setObjectName(QStringLiteral("personFaces"));
    QStringList names;
    for (const PersonFace& person : _people)
        names.append(person.name);
    setAccessibleName(names.join(QStringLiteral(", ")));

    const qsizetype shown = std::min<qsizetype>(_people.size(), kMaxShown);
    QList<QWidget*> rings;
    for (qsizetype i = 0; i < shown; ++i) {
        auto* ring = new PersonFaceRing(this);
        ring->move(kStep * static_cast<int>(i), 0);
        PersonAvatarConfig config;
        config.name = _people[i].name;
        config.id = _people[i].id;
        config.avatarUrl = _people[i].avatarUrl;
        config.size = PersonAvatarSize::xs;
        config.roomId = roomId;
        auto* face = new PersonAvatar(config, ring);
        face->move(2, 2);
        // The row speaks for its faces.
        face->setAccessibleName(QString());
        face->setAttribute(Qt::WA_TransparentForMouseEvents);
        _faces.append(face);
        rings.append(ring);
    }
    // Earlier faces lie on top of later ones.
    for (auto it = rings.rbegin(); it != rings.rend(); ++it)
        (*it)->raise();
    // The count's width follows the theme's caption font.
    connect(&ThemeController::instance(), &ThemeController::changed, this, [this] {
        setFixedSize(sizeHint());
        update();
    });
    setFixedSize(sizeHint());
}

PersonFaces::~PersonFaces() = default;

int PersonFaces::stackWidth() const
{
    const qsizetype shown = std::min<qsizetype>(_people.size(), kMaxShown);
    return shown == 0 ? 0 : kStep * static_cast<int>(shown - 1) + kFaceBox;
}

QString PersonFaces::countText() const
{
    if (_people.size() <= kMaxShown)
        return {};
    return QStringLiteral("+") + QString::number(_people.size() - kMaxShown);
}

QSize PersonFaces::sizeHint() const
{
    if (_people.isEmpty())
        return {0, 0};
    const QString count = countText();
    if (count.isEmpty())
        return {stackWidth(), kFaceBox};
    const QFontMetricsF metrics(AppleTypography::captionStyle().toFont());
    return {stackWidth() + kCountGap + static_cast<int>(std::ceil(metrics.horizontalAdvance(count))), kFaceBox};
}

void PersonFaces::paintEvent(QPaintEvent*)
{
    const QString count = countText();
    if (count.isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(AppleTypography::captionStyle().toFont());
    painter.setPen(currentTokens().ink(InkStep::ink50));
    const QRectF box(stackWidth() + kCountGap, 0, width() - stackWidth() - kCountGap, kFaceBox);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, count);
}

} // namespace tolvik

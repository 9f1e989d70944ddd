#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace tolvik {

// A person shown on an entity card.
struct EntityCardPerson
{
    std::optional<QString> id;
    QString name;
    std::optional<QString> url; // the avatar's address

    bool operator==(const EntityCardPerson&) const = default;
};

// What a hover card says about a task, document, room or thread.
struct EntityCardData
{
    QString kindLabel;  // "Task", "Document", "Chat room", "Thread"
    char32_t icon = 0;  // an icon-font glyph; 0 for none
    QString title;
    std::optional<QString> subtitle;
    std::optional<QString> status; // a status word; "_" shows as a space
    QStringList facts;
    QList<EntityCardPerson> people;

    bool operator==(const EntityCardData&) const = default;
};

// The standard content of an entity's hover card: the kind label, the icon
// with the title (two lines at most) and the subtitle (one line), a wrapping
// row of chips (the status first, then the facts) and an overlapping strip of
// the first four people's avatars. All text is plain.
class EntityCard : public QWidget
{
public:
    static constexpr int kMaxPeople = 4;
    static constexpr int kAvatarSize = 24;
    static constexpr int kAvatarStep = 16;

    explicit EntityCard(EntityCardData data, QWidget* parent = nullptr);

    const EntityCardData& data() const { return _data; }
    // The chips' texts in order, the status as shown.
    QStringList chipTexts() const;
    // The avatar strip, or nullptr without people.
    QWidget* peopleStrip() const { return _people; }

    // The status as shown: every "_" a space.
    static QString statusText(const QString& status);
    // The strip's width for that many people (at most four shown); 0 for none.
    static int peopleStripWidth(qsizetype people);

private:
    EntityCardData _data;
    QStringList _chips;
    QWidget* _people = nullptr;
};

} // namespace tolvik

#pragma once

#include "widgets/people/person_identity.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace tolvik {

class AvatarImageSource;
class IdentityWatch;
class PersonDirectory;
class RowTextLines;

struct PersonAvatarConfig
{
    QString name;      // used when the directory knows no better; seeds the initials
    QString id;        // the person's user id, if known
    QString avatarUrl; // used when the directory has no entry for the person
    PersonAvatarSize size = PersonAvatarSize::md;
    std::optional<int> diameter; // replaces the size's diameter
    QString roomId;              // enables the owner and admin hues
};

// The circular avatar of a person: the photo when there is one, else initials
// on the person's stable hue. Follows the person directory of the window it is
// shown in (PersonDirectory::of), so a new name or photo shows at once, and
// keeps the identity watched while it is there.
class PersonAvatar : public QWidget
{
    Q_OBJECT

public:
    explicit PersonAvatar(PersonAvatarConfig config, QWidget* parent = nullptr);
    ~PersonAvatar() override;

    static int diameterOf(PersonAvatarSize size) { return personAvatarDiameter(size); }

    const PersonAvatarConfig& config() const { return _config; }
    // Shows another person (or the same one otherwise): a recycled row keeps its avatar widget.
    void setConfig(PersonAvatarConfig config);
    int diameter() const;
    PersonIdentity identity() const { return _identity; }
    QString initials() const;
    QColor fillColor() const;
    // True while a loaded photo is drawn instead of the initials.
    bool showsPhoto() const;

    QSize sizeHint() const override;
    // Initials drawn from shaped lines shared with other rows; none: shaped at each paint.
    void setTextLines(std::shared_ptr<RowTextLines> lines);
    // Draws the initials' disc of every hue a person can have, at this size, the current
    // brightness and `devicePixelRatio`, into this thread's disc cache (idle time): the first
    // rows of a room then draw their discs as later ones do.
    static void prepareDiscs(PersonAvatarSize size, double devicePixelRatio);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Resolves the identity again; repaints when it changed, or always when `always`.
    void refresh(bool always = true);
    // Follows the directory of the window the avatar now sits in.
    void followDirectory();
    PersonAvatarConfig _config;
    QPointer<PersonDirectory> _directory;
    QMetaObject::Connection _userChanged;
    QMetaObject::Connection _rolesChanged;
    PersonIdentity _identity;
    AvatarImageSource* _source;
    std::shared_ptr<IdentityWatch> _watch;
    std::shared_ptr<RowTextLines> _lines;
    QString _initials;
    // The fill of the initials' disc last painted; none while a photo shows or before a paint.
    std::optional<QColor> _paintedFill;
    // The initials' font for a text, diameter and base font: fitting it measures the text.
    struct DiscFont
    {
        QString text;
        double diameter = 0;
        QFont base;
        QFont font;
    };
    std::optional<DiscFont> _discFont;
};

} // namespace tolvik

#include "widgets/meetings/add_invitee_field.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/people/person_avatar.h"
#include "widgets/people/person_name.h"
#include "widgets/ui/controls/app_interaction.h"
#include "widgets/ui/text/glyph_label.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

// One suggestion: the person's avatar (or an icon for a row that is not a person) and their live
// display name, on ink 5 while hovered or pressed.
class AddInviteeSuggestionRow final : public AppInteraction
{
public:
    AddInviteeSuggestionRow(const QString& name, const QString& userId, const std::optional<QString>& avatarUrl,
                            std::optional<char32_t> icon, QWidget* parent)
        : AppInteraction(parent)
    {
        setObjectName(QStringLiteral("addInviteeSuggestion"));
        setAccessibleName(name);
        setFillWidth(true);
        setFocusPolicy(Qt::NoFocus);
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(8, 4, 8, 4);
        line->setSpacing(8);
        if (icon) {
            auto* glyph = new GlyphLabel(*icon, 16, [] { return currentTokens().colors.secondaryLabel; }, this);
            glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
            line->addWidget(glyph, 0, Qt::AlignVCenter);
        } else {
            PersonAvatarConfig avatar;
            avatar.name = name;
            avatar.id = userId;
            avatar.avatarUrl = avatarUrl.value_or(QString());
            avatar.size = PersonAvatarSize::sm;
            auto* face = new PersonAvatar(avatar, this);
            face->setAttribute(Qt::WA_TransparentForMouseEvents);
            line->addWidget(face, 0, Qt::AlignVCenter);
        }
        PersonNameConfig shown;
        shown.name = name;
        shown.id = userId;
        shown.style = AppleTypography::role(AppleTypography::regular(), 13);
        auto* label = new PersonName(shown, this);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(label, 1);
    }

protected:
    QSize contentSize() const override { return layout() ? layout()->sizeHint() : QSize(200, 32); }
    void paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state) override
    {
        if (!state.hot())
            return;
        const AppTokens& tokens = currentTokens();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tokens.ink(InkStep::ink05));
        painter.drawRoundedRect(box, tokens.radii.medium, tokens.radii.medium);
    }
};

ThemedLabel* addInviteeNote(const QString& text, QWidget* parent)
{
    auto* label = new ThemedLabel(
        text, [] { return AppleTypography::captionStyle().toFont(); },
        [] { return currentTokens().color(ColorRole::TextSecondary); }, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

AddInviteeField::AddInviteeField(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("addInviteeField"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout();
    _input = new QLineEdit(this);
    _input->setObjectName(QStringLiteral("addInviteeInput"));
    _input->setPlaceholderText(QStringLiteral("Add people or an email"));
    _input->installEventFilter(this);
    row->addWidget(_input, 1);
    _spinner = new AppSpinner(AppSpinnerSize::sm, this);
    _spinner->hide();
    row->addWidget(_spinner);
    column->addLayout(row);
    _listHome = new QVBoxLayout();
    _listHome->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_listHome);

    connect(_input, &QLineEdit::textChanged, this, [this](const QString& text) {
        rebuild();
        Q_EMIT queryChanged(text);
    });
    connect(_input, &QLineEdit::returnPressed, this, [this] {
        const QString text = _input->text();
        done();
        Q_EMIT emailEntered(text);
    });
    rebuild();
}

AddInviteeField::~AddInviteeField() = default;

void AddInviteeField::setExistingKeys(const QSet<QString>& keys)
{
    if (_existing == keys)
        return;
    _existing = keys;
    rebuild();
}

void AddInviteeField::setTeam(const QList<InvitePerson>& team)
{
    if (_team == team)
        return;
    _team = team;
    rebuild();
}

void AddInviteeField::setCurrentUserId(const std::optional<QString>& userId)
{
    if (_currentUserId == userId)
        return;
    _currentUserId = userId;
    rebuild();
}

bool AddInviteeField::nobodyFoundShown() const
{
    return _nobody;
}

void AddInviteeField::setFound(const QList<InvitePerson>& found, bool searching)
{
    if (_found == found && _searching == searching)
        return;
    _found = found;
    _searching = searching;
    rebuild();
}

bool AddInviteeField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _input && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        rebuild();
    return QWidget::eventFilter(watched, event);
}

void AddInviteeField::done()
{
    const QSignalBlocker quiet(_input);
    _input->clear();
    _found.clear();
    _searching = false;
    Q_EMIT queryChanged(QString());
    rebuild();
}

void AddInviteeField::rebuild()
{
    if (_list) {
        // Out of the tree at once (a row of it may be the sender being tapped).
        _listHome->removeWidget(_list);
        _list->hide();
        _list->setParent(nullptr);
        _list->deleteLater();
        _list = nullptr;
    }
    const QString text = _input->text();
    const bool loading = _searching;
    _spinner->setVisible(loading);
    _shown.clear();
    _nobody = false;
    if (!_input->hasFocus() && text.isEmpty())
        return;

    QStringList guests;
    for (const QString& key : _existing) {
        if (key.contains(QLatin1Char('@')))
            guests.append(key);
    }
    guests.sort();
    const QList<InvitePerson> found = text.trimmed().size() >= kMinSearchLength ? _found : QList<InvitePerson>();
    _shown = inviteSuggestions(_existing, guests, found, text, _team, _currentUserId).mid(0, kShownSuggestions);
    _nobody = _shown.isEmpty() && text.trimmed().size() >= kMinSearchLength && !loading;

    _list = new QWidget(this);
    _list->setObjectName(QStringLiteral("addInviteeSuggestions"));
    auto* column = new QVBoxLayout(_list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (const InviteSuggestion& suggestion : std::as_const(_shown)) {
        if (suggestion.kind == InviteSuggestion::Kind::note) {
            column->addWidget(addInviteeNote(suggestion.text, _list));
            continue;
        }
        const bool person = suggestion.kind == InviteSuggestion::Kind::person;
        auto* row = person ? new AddInviteeSuggestionRow(suggestion.person.name, suggestion.person.userId,
                                                         suggestion.person.avatarUrl, std::nullopt, _list)
                           : new AddInviteeSuggestionRow(QStringLiteral("Invite ") + suggestion.text, QString(), std::nullopt,
                                                         glyphs::kMail, _list);
        const InviteSuggestion chosen = suggestion;
        connect(row, &AppInteraction::tapped, this, [this, chosen] {
            done();
            if (chosen.kind == InviteSuggestion::Kind::person)
                Q_EMIT personPicked(chosen.person);
            else
                Q_EMIT emailEntered(chosen.text);
        });
        column->addWidget(row);
    }
    if (_nobody)
        column->addWidget(addInviteeNote(
            QStringLiteral("Nobody found. Type a full email to invite someone outside Tolvik."), _list));
    _listHome->addWidget(_list);
    _list->show();
}

} // namespace tolvik

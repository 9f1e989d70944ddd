#include "widgets/people/to_line.h"

#include "core/links/guest_address.h"
#include "core/theme/apple_typography.h"
#include "models/chat/draft_room.h"
#include "providers/auth/auth_notifier.h"
#include "providers/people/workspace_people_search.h"
#include "providers/state/state_container.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace tolvik {

ToLine::ToLine(StateContainer& state, ToLineConfig config, QWidget* parent)
    : QWidget(parent), _state(state), _config(std::move(config))
{
    setObjectName(QStringLiteral("to-line"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(_config.wide ? 16 : 12, 6, 12, 6);
    column->setSpacing(4);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    auto* to = new QLabel(QStringLiteral("To"), this);
    to->setFont(AppleTypography::captionStyle().toFont());
    line->addWidget(to);
    _chips = new QHBoxLayout;
    _chips->setSpacing(4);
    line->addLayout(_chips);
    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("to-line-field"));
    _field->setFrame(false);
    _field->installEventFilter(this);
    line->addWidget(_field, 1);
    column->addLayout(line);
    _offers = new QWidget(this);
    _offerColumn = new QVBoxLayout(_offers);
    _offerColumn->setContentsMargins(0, 0, 0, 0);
    _offerColumn->setSpacing(0);
    column->addWidget(_offers);

    _search = new WorkspacePeopleSearch(this);
    connect(_search, &PeopleSearchControllerBase::stateChanged, this, [this] { rebuildOffers(); });
    connect(_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        _search->searchWorkspace(_state, text, _config.teamId, true);
        rebuildOffers();
    });
    connect(_field, &QLineEdit::returnPressed, this, [this] { submit(); });
    rebuildChips();
    rebuildOffers();
}

ToLine::~ToLine() = default;

void ToLine::setRecipients(const QList<User>& recipients)
{
    _config.recipients = recipients;
    rebuildChips();
    rebuildOffers();
}

QList<User> ToLine::offers() const
{
    const std::optional<User>& me = _state.read(authProvider).state().user;
    QSet<QString> excluded;
    if (me)
        excluded.insert(me->id);
    for (const User& recipient : _config.recipients)
        excluded.insert(recipient.id);
    QList<User> offers;
    QList<std::optional<QString>> known;
    const PeopleSearchState<User>& found = _search->state();
    for (const User& user : found.results) {
        known.append(user.email.isEmpty() ? std::nullopt : std::optional<QString>(user.email));
        if (!excluded.contains(user.id))
            offers.append(user);
    }
    if (!found.loading) {
        // A whole address nobody known has becomes an e-mail guest.
        if (const std::optional<QString> address = typedGuestAddress(_field->text(), known)) {
            const User guest = addressRecipient(*address);
            if (!excluded.contains(guest.id))
                offers.append(guest);
        }
    }
    return offers;
}

void ToLine::submit()
{
    const QList<User> now = offers();
    if (!now.isEmpty())
        pick(now.first());
}

void ToLine::pick(const User& user)
{
    if (_config.onAdd)
        _config.onAdd(user);
    _field->clear();
    _field->setFocus();
}

bool ToLine::eventFilter(QObject* watched, QEvent* event)
{
    // Backspace in the empty field takes back the last recipient.
    if (watched == _field && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace && _field->text().isEmpty()
        && !_config.recipients.isEmpty()) {
        if (_config.onRemove)
            _config.onRemove(_config.recipients.last().id);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ToLine::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (_config.autofocus)
        _field->setFocus();
}

void ToLine::rebuildChips()
{
    while (QLayoutItem* item = _chips->takeAt(0)) {
        if (QWidget* chip = item->widget())
            chip->deleteLater();
        delete item;
    }
    for (const User& recipient : std::as_const(_config.recipients)) {
        auto* chip = new QPushButton(recipientName(recipient) + QStringLiteral("  \u00D7"), this);
        chip->setObjectName(QStringLiteral("to-chip-") + recipient.id);
        chip->setFlat(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setToolTip(QStringLiteral("Remove"));
        const QString id = recipient.id;
        connect(chip, &QPushButton::clicked, this, [this, id] {
            if (_config.onRemove)
                _config.onRemove(id);
        });
        _chips->addWidget(chip);
    }
    _field->setPlaceholderText(_config.recipients.isEmpty() ? QStringLiteral("Name or email")
                                                            : QStringLiteral("Add another"));
}

void ToLine::rebuildOffers()
{
    while (QLayoutItem* item = _offerColumn->takeAt(0)) {
        if (QWidget* row = item->widget())
            row->deleteLater();
        delete item;
    }
    const QList<User> now = _field->text().trimmed().isEmpty() ? QList<User>() : offers();
    for (const User& user : now) {
        const QString detail = isAddressRecipient(user) ? QStringLiteral("Email guest") : user.email;
        auto* row = new QPushButton(detail.isEmpty() ? recipientName(user) : recipientName(user) + QStringLiteral(" \u00B7 ") + detail,
                                    _offers);
        row->setObjectName(QStringLiteral("to-offer-") + user.id);
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        connect(row, &QPushButton::clicked, this, [this, user] { pick(user); });
        _offerColumn->addWidget(row);
    }
    _offers->setVisible(!now.isEmpty());
}

} // namespace tolvik

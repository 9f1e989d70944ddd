#include "screens/contacts/contact_requests_section.h"

#include "core/text/display_names.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "providers/contacts/all_contacts_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/chat/holder/chat_window_hooks.h"
#include "utils/async/spawn.h"
#include "utils/format/chat_time_format.h"
#include "utils/time/clock.h"
#include "widgets/common/snack_bar_host.h"
#include "widgets/people/person_avatar.h"
#include "widgets/people/person_name.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_label.h"
#include "widgets/ui/text/themed_label.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kContactRequestDeclineGlyph = 0xE1B2; // x
constexpr char32_t kContactRequestAcceptGlyph = 0xE06C;  // check

} // namespace

ContactRequestRow::ContactRequestRow(const ContactRequest& request, QWidget* parent)
    : QWidget(parent), _request(request)
{
    setObjectName(QStringLiteral("contactRequestRow_") + request.id());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(10);
    _avatarSlot = new QWidget(this);
    auto* avatarLayout = new QHBoxLayout(_avatarSlot);
    avatarLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_avatarSlot);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    _nameSlot = new QWidget(this);
    auto* nameLayout = new QHBoxLayout(_nameSlot);
    nameLayout->setContentsMargins(0, 0, 0, 0);
    texts->addWidget(_nameSlot);
    _message = new ThemedLabel(
        QString(), [] { return AppleTypography::role(AppleTypography::regular(), AppFontSizes::caption()).toFont(); },
        [] { return currentTokens().color(ColorRole::TextSecondary); }, this);
    _message->setObjectName(QStringLiteral("contactRequestSubline"));
    // One line, cut with an ellipsis to the row's width (see resizeEvent).
    _message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(_message);
    row->addLayout(texts, 1);

    _decline = new AppIconButton(kContactRequestDeclineGlyph, QString(), this);
    _decline->setObjectName(QStringLiteral("contactRequestDecline"));
    _accept = new AppIconButton(kContactRequestAcceptGlyph, QString(), this);
    _accept->setObjectName(QStringLiteral("contactRequestAccept"));
    _accept->setTinted(true);
    row->addWidget(_decline);
    row->addWidget(_accept);
    connect(_decline, &AppInteraction::tapped, this, [this] { Q_EMIT answerRequested(false); });
    connect(_accept, &AppInteraction::tapped, this, [this] { Q_EMIT answerRequested(true); });
    render();
}

QString ContactRequestRow::senderName() const
{
    const QString name = _request.fromDisplayName().value_or(QString());
    return prettyDisplayName(name.isEmpty() ? QStringLiteral("Someone") : name);
}

QString ContactRequestRow::subline() const
{
    const QString message = _request.message().value_or(QString());
    return (message.isEmpty() ? QStringLiteral("Wants to connect") : message) + QStringLiteral(" · ")
           + formatRelativeTime(_request.createdAt(), Clock::instance().now());
}

void ContactRequestRow::setRequest(const ContactRequest& request)
{
    if (request == _request)
        return;
    _request = request;
    render();
}

void ContactRequestRow::render()
{
    qDeleteAll(_avatarSlot->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    qDeleteAll(_nameSlot->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
    PersonAvatarConfig avatar;
    avatar.id = _request.fromUserId();
    avatar.name = senderName();
    avatar.avatarUrl = _request.fromAvatarUrl().value_or(QString());
    avatar.size = PersonAvatarSize::md;
    _avatarSlot->layout()->addWidget(new PersonAvatar(avatar, _avatarSlot));
    PersonNameConfig name;
    name.name = senderName();
    name.id = _request.fromUserId();
    name.style = AppleTypography::role(AppleTypography::medium(), AppFontSizes::body());
    name.format = [](const QString& resolved) { return std::optional<QString>(prettyDisplayName(resolved)); };
    _nameSlot->layout()->addWidget(new PersonName(name, _nameSlot));
    // The message is remote text: shown plain, on one line.
    _message->setTextFormat(Qt::PlainText);
    elideSubline();
    _decline->setTooltip(QStringLiteral("Decline ") + senderName());
    _decline->setAccessibleName(QStringLiteral("Decline ") + senderName());
    _accept->setTooltip(QStringLiteral("Accept ") + senderName());
    _accept->setAccessibleName(QStringLiteral("Accept ") + senderName());
}

void ContactRequestRow::elideSubline()
{
    _message->setText(QFontMetrics(_message->font()).elidedText(subline(), Qt::ElideRight, _message->width()));
}

void ContactRequestRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elideSubline();
}

void ContactRequestRow::setFlags(bool answering, bool busy)
{
    _accept->setLoading(answering);
    _accept->setEnabled(!busy);
    _decline->setEnabled(!busy);
}

ContactRequestsSection::ContactRequestsSection(StateContainer& state, OpenRoom openRoom, QWidget* parent)
    : QWidget(parent), _state(state), _openRoom(std::move(openRoom))
{
    setObjectName(QStringLiteral("contactRequestsSection"));
    setAccessibleName(QStringLiteral("Contact requests"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    _caption = new SectionLabel(QString(), SectionLabelDensity::panel, std::nullopt, this);
    column->addWidget(_caption);
    _rowsColumn = new QVBoxLayout;
    _rowsColumn->setSpacing(0);
    column->addLayout(_rowsColumn);

    listen(state.read(allContactsProvider), this, [this](const ContactCacheState&) { render(); });
    listen(state.read(incomingContactsProvider), this, [this](const auto&) { render(); });
    listen(state.read(pendingContactCountProvider), this, [this](qint64) { render(); }, true);
}

QString ContactRequestsSection::captionText() const
{
    return _caption->text();
}

QList<ContactRequestRow*> ContactRequestsSection::rows() const
{
    QList<ContactRequestRow*> ordered;
    for (int i = 0; i < _rowsColumn->count(); ++i) {
        if (auto* row = qobject_cast<ContactRequestRow*>(_rowsColumn->itemAt(i)->widget()))
            ordered.append(row);
    }
    return ordered;
}

void ContactRequestsSection::render()
{
    const std::optional<QList<ContactRequest>> requests = _state.read(incomingContactsProvider).state();
    const QList<ContactRequest> shown = requests.value_or(QList<ContactRequest>());
    setVisible(!shown.isEmpty());
    const QString caption
        = QStringLiteral("Requests (") + QString::number(_state.read(pendingContactCountProvider).state()) + u')';
    if (_caption->text() != caption) {
        auto* fresh = new SectionLabel(caption, SectionLabelDensity::panel, std::nullopt, this);
        fresh->setObjectName(QStringLiteral("contactRequestsCaption"));
        delete layout()->replaceWidget(_caption, fresh);
        delete _caption;
        _caption = fresh;
    }

    const std::optional<QString> answering = _state.read(allContactsProvider).state().answeringId;
    QHash<QString, QPointer<ContactRequestRow>> kept;
    for (int i = 0; i < shown.size(); ++i) {
        const ContactRequest& request = shown[i];
        ContactRequestRow* row = _rows.value(request.id());
        if (!row) {
            row = new ContactRequestRow(request, this);
            const QString id = request.id();
            connect(row, &ContactRequestRow::answerRequested, this, [this, id](bool accept) { answer(id, accept); });
        } else {
            row->setRequest(request);
            _rowsColumn->removeWidget(row);
        }
        _rowsColumn->insertWidget(i, row);
        row->setFlags(answering == request.id(), answering.has_value());
        kept.insert(request.id(), row);
    }
    for (auto it = _rows.cbegin(); it != _rows.cend(); ++it) {
        if (!kept.contains(it.key()) && it.value()) {
            _rowsColumn->removeWidget(it.value());
            it.value()->hide();
            it.value()->deleteLater();
        }
    }
    _rows = std::move(kept);
}

void ContactRequestsSection::answer(const QString& requestId, bool accept)
{
    QPointer<ContactRequestsSection> self(this);
    QPointer<ContactRequestRow> row = _rows.value(requestId);
    AllContactsNotifier& notifier = _state.read(allContactsProvider);
    spawn([](QPointer<ContactRequestsSection> self, QPointer<ContactRequestRow> row, AllContactsNotifier* notifier,
             QString requestId, bool accept) -> QCoro::Task<void> {
        QPointer<StateNotifierBase> alive(notifier);
        const ContactAnswerOutcome outcome = co_await notifier->answer(requestId, accept);
        if (!self || !alive)
            co_return;
        if (outcome.refusal) {
            if (SnackBarHost* host = SnackBarHost::forWidget(self))
                host->show(SnackBarRequest{QStringLiteral("Couldn't ") + (accept ? QStringLiteral("accept")
                                                                                 : QStringLiteral("decline"))
                                               + QStringLiteral(" the request. ") + *outcome.refusal,
                                           {}, {}, 4000});
            co_return;
        }
        // The row leaves the list with the answer but is still on screen until the
        // next turn of the event loop; a row already gone opens nothing.
        if (accept && outcome.roomId && row)
            self->openRoom(*outcome.roomId);
    }(self, row, &notifier, requestId, accept), "contacts.request.answer");
}

void ContactRequestsSection::openRoom(const QString& roomId)
{
    if (_openRoom) {
        _openRoom(roomId);
        return;
    }
    spawn(openRoomFrom(this, _state, roomId),
          "contacts.request.openRoom");
}

} // namespace tolvik

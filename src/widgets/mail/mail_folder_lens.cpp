#include "widgets/mail/mail_folder_lens.h"

#include "widgets/feature_layout/scroll_hiding_header.h"
#include "widgets/ui/controls/filter_pill_row.h"

#include <QAbstractScrollArea>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// Pill values: "all", "inbox", "sent".
QString mailLensValueOf(std::optional<MailFolder> folder)
{
    if (!folder)
        return QStringLiteral("all");
    return *folder == MailFolder::inbox ? QStringLiteral("inbox") : QStringLiteral("sent");
}

std::optional<MailFolder> mailLensFolderOf(const QVariant& value)
{
    const QString text = value.toString();
    if (text == QLatin1String("inbox"))
        return MailFolder::inbox;
    if (text == QLatin1String("sent"))
        return MailFolder::sent;
    return std::nullopt;
}

} // namespace

MailFolderLens::MailFolderLens(BodyBuilder body, QWidget* parent) : QWidget(parent), _builder(std::move(body))
{
    setObjectName(QStringLiteral("mailFolderLens"));
    _pills = new FilterPillRow;
    _pills->setObjectName(QStringLiteral("mailFolderPills"));
    _pills->setSemanticLabel(QStringLiteral("Mail filters"));
    _pills->setHorizontalPadding(12);
    QList<FilterPill> pills;
    pills.append(FilterPill{mailLensValueOf(std::nullopt), QStringLiteral("All")});
    pills.append(FilterPill{mailLensValueOf(MailFolder::inbox), QStringLiteral("Inbox")});
    pills.append(FilterPill{mailLensValueOf(MailFolder::sent), QStringLiteral("Sent")});
    _pills->setPills(pills);
    _pills->setValue(mailLensValueOf(std::nullopt));
    connect(_pills, &FilterPillRow::valueChosen, this, [this](const QVariant& value) { choose(mailLensFolderOf(value)); });

    _bodyHolder = new QWidget;
    auto* holderLayout = new QVBoxLayout(_bodyHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);

    _header = new ScrollHidingHeader(_pills, _bodyHolder, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_header);
    rebuildBody();
}

void MailFolderLens::choose(std::optional<MailFolder> folder)
{
    _folder = folder;
    _pills->setValue(mailLensValueOf(folder));
    rebuildBody();
}

void MailFolderLens::rebuildBody()
{
    if (_body) {
        _body->hide();
        _body->deleteLater();
    }
    _body = _builder ? _builder(_folder) : nullptr;
    if (!_body)
        return;
    _body->setParent(_bodyHolder);
    _bodyHolder->layout()->addWidget(_body);
    _body->show();
    auto* area = qobject_cast<QAbstractScrollArea*>(_body);
    if (!area)
        area = _body->findChild<QAbstractScrollArea*>();
    if (area)
        _header->watchScrollArea(area);
}

} // namespace tolvik

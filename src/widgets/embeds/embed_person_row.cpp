#include "widgets/embeds/embed_person_row.h"

#include "utils/time/iso_time.h"
#include "widgets/ui/controls/app_badge.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace tolvik {

QStringList embedPersonMarks(const EmbedEndUser& person)
{
    QStringList marks;
    if (person.isPreview)
        marks << QStringLiteral("Preview");
    if (person.byEmail)
        marks << QStringLiteral("By email");
    if (person.emailShared)
        marks << QStringLiteral("Shared address");
    if (person.linked)
        marks << QStringLiteral("Tolvik account linked");
    if (person.blockedAt)
        marks << QStringLiteral("Blocked");
    return marks;
}

EmbedPersonRow::EmbedPersonRow(const EmbedEndUser& person, QWidget* parent)
    : QWidget(parent), _marks(embedPersonMarks(person))
{
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(16, 8, 16, 8);
    line->setSpacing(8);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    _name = new QLabel(person.displayName.value_or(person.externalUserId), this);
    _name->setTextFormat(Qt::PlainText);
    _name->setObjectName(QStringLiteral("embed-person-name"));
    top->addWidget(_name);
    for (const QString& mark : _marks)
        top->addWidget(new AppBadge(AppBadgeConfig{.label = mark}, this));
    top->addStretch(1);
    text->addLayout(top);

    if (person.companyName || person.displayName) {
        QString detail = person.companyName.value_or(QString());
        if (person.companyName && person.displayName)
            detail += QStringLiteral(" \u00b7 ");
        _detail = new QLabel(this);
        _detail->setTextFormat(Qt::PlainText);
        _detail->setObjectName(QStringLiteral("embed-person-detail"));
        // The external id is an identifier: shown in the fixed-width face.
        if (person.displayName)
            detail += person.externalUserId;
        _detail->setText(detail);
        if (person.displayName && !person.companyName)
            _detail->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        text->addWidget(_detail);
    }
    line->addLayout(text, 1);

    if (const std::optional<Instant> at = parseIsoLenient(person.createdAt, ZonelessAs::Utc)) {
        const QDate day = QDateTime::fromMSecsSinceEpoch(at->micros() / 1000).toLocalTime().date();
        _date = new QLabel(QLocale().toString(day, QLocale::ShortFormat), this);
        _date->setObjectName(QStringLiteral("embed-person-date"));
        line->addWidget(_date, 0, Qt::AlignTop);
    }
}

} // namespace tolvik

#include "widgets/embeds/embed_sites_field.h"

#include "core/text/embed_site.h"
#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/settings/settings_notes.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/app_input.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

// One listed site on a softly tinted, rounded line.
class EmbedSiteLine : public QWidget
{
public:
    EmbedSiteLine(const QString& site, QWidget* parent) : QWidget(parent)
    {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(10, 4, 4, 4);
        line->setSpacing(4);
        auto* text = new QLabel(this);
        text->setTextFormat(Qt::PlainText);
        TextStyle mono = AppleTypography::role(AppleTypography::regular(), 13);
        mono.family = AppleTypography::monoFontFamily();
        text->setFont(mono.toFont());
        text->setMinimumWidth(40);
        text->setText(site);
        text->setToolTip(site);
        text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(text, 1);
        remove = new AppButton(QString(), this);
        remove->setIcon(glyphs::kX);
        remove->setVariant(AppButtonVariant::ghost);
        remove->setSize(AppButtonSize::iconXs);
        remove->setTooltip(QStringLiteral("Remove ") + site);
        line->addWidget(remove);
    }

    AppButton* remove = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const AppTokens& tokens = currentTokens();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(tokens.color(ColorRole::TextPrimary), 0.05));
        painter.drawRoundedRect(QRectF(rect()), tokens.radii.medium, tokens.radii.medium);
    }
};

} // namespace

EmbedSitesField::EmbedSitesField(QStringList sites, QWidget* parent)
    : QWidget(parent), _sites(std::move(sites)), _rows(new QVBoxLayout), _addRow(new QWidget(this)),
      _input(new AppInput(AppInputVariant::standard, 1, _addRow)), _add(new AppButton(QStringLiteral("Add"), _addRow)),
      _error(new SettingsFieldNote(QString(), true, this)),
      _limit(new SettingsFieldNote(QStringLiteral("Up to 20 sites."), false, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new SettingsFieldLabel(QStringLiteral("Allowed sites"), this));
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(4);
    column->addLayout(_rows);

    auto* addLine = new QHBoxLayout(_addRow);
    addLine->setContentsMargins(0, 0, 0, 0);
    addLine->setSpacing(8);
    _input->setObjectName(QStringLiteral("embed-site-input"));
    _input->setHintText(QStringLiteral("https://shop.example.com"));
    addLine->addWidget(_input, 1);
    _add->setVariant(AppButtonVariant::outline);
    _add->setSize(AppButtonSize::sm);
    addLine->addWidget(_add);
    column->addWidget(_addRow);
    column->addWidget(_error);
    column->addWidget(_limit);

    connect(_input, &AppInput::textChanged, this, &EmbedSitesField::evaluate);
    connect(_input, &AppInput::submitted, this, [this] {
        if (canAdd())
            add();
    });
    connect(_add, &AppInteraction::tapped, this, &EmbedSitesField::add);
    rebuildRows();
    evaluate();
}

EmbedSitesField::~EmbedSitesField() = default;

void EmbedSitesField::setSites(QStringList sites)
{
    if (sites == _sites)
        return;
    _sites = std::move(sites);
    rebuildRows();
    evaluate();
}

void EmbedSitesField::evaluate()
{
    _candidate.reset();
    _message.reset();
    const QString typed = _input->text();
    if (!typed.trimmed().isEmpty()) {
        const EmbedSiteResult result = checkNewEmbedSite(typed, _sites);
        _candidate = result.site;
        _message = result.error;
    }
    _input->setInvalid(_message.has_value());
    _error->setText(_message.value_or(QString()));
    _error->setVisible(_message.has_value() && _sites.size() < kMaxSites);
    _add->setInteractionEnabled(canAdd());
}

void EmbedSitesField::add()
{
    if (!canAdd() || _sites.size() >= kMaxSites)
        return;
    QStringList next = _sites;
    next.append(*_candidate);
    _input->setText(QString());
    Q_EMIT changed(next);
}

void EmbedSitesField::remove(const QString& site)
{
    QStringList next = _sites;
    next.removeAll(site);
    Q_EMIT changed(next);
}

QList<AppButton*> EmbedSitesField::removeButtons() const
{
    QList<AppButton*> out;
    for (int i = 0; i < _rows->count(); ++i)
        if (auto* line = dynamic_cast<EmbedSiteLine*>(_rows->itemAt(i)->widget()))
            out.append(line->remove);
    return out;
}

void EmbedSitesField::rebuildRows()
{
    while (QLayoutItem* item = _rows->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    if (_sites.isEmpty()) {
        _rows->addWidget(
            new SettingsFieldNote(QStringLiteral("No sites yet. It shows on no website until you add one."), false, this));
    }
    for (const QString& site : std::as_const(_sites)) {
        auto* line = new EmbedSiteLine(site, this);
        connect(line->remove, &AppInteraction::tapped, this, [this, site] { remove(site); });
        _rows->addWidget(line);
    }
    const bool full = _sites.size() >= kMaxSites;
    _addRow->setVisible(!full);
    _limit->setVisible(full);
}

} // namespace tolvik

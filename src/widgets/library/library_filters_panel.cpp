#include "widgets/library/library_filters_panel.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/library/library_chip.h"
#include "widgets/menus/rail_select.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/wrap_row.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {

namespace {

QFont filtersFont(double size, int weight = 400, double spacing = 0)
{
    TextStyle style = AppleTypography::role(weight, size);
    style.letterSpacing = spacing > 0 ? spacing : style.letterSpacing;
    return style.toFont();
}

QString statusValue(LibraryStatusFilter status)
{
    switch (status) {
    case LibraryStatusFilter::draft: return QStringLiteral("draft");
    case LibraryStatusFilter::published: return QStringLiteral("published");
    case LibraryStatusFilter::any: break;
    }
    return QStringLiteral("any");
}

QString accessValue(LibraryAccessFilter access)
{
    switch (access) {
    case LibraryAccessFilter::private_: return QStringLiteral("private_");
    case LibraryAccessFilter::team: return QStringLiteral("team");
    case LibraryAccessFilter::any: break;
    }
    return QStringLiteral("any");
}

QString kindChoiceValue(const LibraryKindChoice& choice)
{
    return choice.any ? QStringLiteral("any") : choice.kind.value_or(QStringLiteral("page"));
}

QString kindValue(const LibraryFilters& filters)
{
    return filters.anyKind ? QStringLiteral("any") : filters.kind.value_or(QStringLiteral("page"));
}

} // namespace

LibraryFilters LibraryFiltersPanel::reset(const LibraryFilters& filters)
{
    LibraryFilters next;
    next.lens = filters.lens;
    return next;
}

LibraryFilters LibraryFiltersPanel::withStatus(const LibraryFilters& filters, const QString& value)
{
    const LibraryStatusFilter status = value == QLatin1String("draft")       ? LibraryStatusFilter::draft
                                       : value == QLatin1String("published") ? LibraryStatusFilter::published
                                                                             : LibraryStatusFilter::any;
    return filters.copyWith({.status = status});
}

LibraryFilters LibraryFiltersPanel::withAccess(const LibraryFilters& filters, const QString& value)
{
    const LibraryAccessFilter access = value == QLatin1String("private_") ? LibraryAccessFilter::private_
                                       : value == QLatin1String("team")   ? LibraryAccessFilter::team
                                                                          : LibraryAccessFilter::any;
    return filters.copyWith({.access = access});
}

LibraryFilters LibraryFiltersPanel::withKindValue(const LibraryFilters& filters, const QString& value)
{
    for (const LibraryKindChoice& choice : kindFilterChoices())
        if (kindChoiceValue(choice) == value)
            return filters.withKind(choice.any, choice.kind);
    return filters;
}

LibraryFilters LibraryFiltersPanel::withLifecycleValue(const LibraryFilters& filters, const QString& value)
{
    return filters.withLifecycle(value == QLatin1String("any") ? std::nullopt : std::optional<QString>(value));
}

LibraryFilters LibraryFiltersPanel::withLabelToggled(const LibraryFilters& filters, const QString& label)
{
    QStringList labels = filters.labels;
    const auto same = [&label](const QString& other) { return other.compare(label, Qt::CaseInsensitive) == 0; };
    if (std::any_of(labels.begin(), labels.end(), same))
        labels.removeIf(same);
    else
        labels.append(label);
    return filters.copyWith({.labels = labels});
}

LibraryFiltersPanel::LibraryFiltersPanel(bool inSheet, QWidget* parent) : QWidget(parent), _inSheet(inSheet)
{
    setObjectName(QStringLiteral("libraryFiltersPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(inSheet ? 0 : 12, inSheet ? 0 : 10, inSheet ? 0 : 12, inSheet ? 0 : 10);
    column->setSpacing(10);

    auto* headerRow = new QHBoxLayout;
    _header = new ThemedLabel(
        {}, [] { return filtersFont(10, AppleTypography::semibold(), 0.65); }, [] { return currentTokens().ink(40); });
    headerRow->addWidget(_header, 1);
    auto* resetButton = new AppButton(QStringLiteral("Reset"));
    resetButton->setObjectName(QStringLiteral("libraryFiltersReset"));
    resetButton->setVariant(AppButtonVariant::link);
    resetButton->setSize(AppButtonSize::xs);
    connect(resetButton, &AppInteraction::tapped, this, [this] { tell(LibraryFiltersPanel::reset(_filters)); });
    _reset = resetButton;
    headerRow->addWidget(resetButton);
    column->addLayout(headerRow);

    _status = new RailSelect(QStringLiteral("Status"),
                             {{QStringLiteral("any"), QStringLiteral("Any status")},
                              {QStringLiteral("draft"), QStringLiteral("Draft")},
                              {QStringLiteral("published"), QStringLiteral("Published")}},
                             QStringLiteral("any"), [this](const QVariant& v) { tell(withStatus(_filters, v.toString())); });
    _access = new RailSelect(QStringLiteral("Access"),
                             {{QStringLiteral("any"), QStringLiteral("Any access")},
                              {QStringLiteral("private_"), QStringLiteral("Private")},
                              {QStringLiteral("team"), QStringLiteral("Workspace")}},
                             QStringLiteral("any"), [this](const QVariant& v) { tell(withAccess(_filters, v.toString())); });
    QList<RailSelectItem> kinds;
    for (const LibraryKindChoice& choice : kindFilterChoices())
        kinds.append({kindChoiceValue(choice), choice.label});
    _kind = new RailSelect(QStringLiteral("Kind"), kinds, QStringLiteral("any"),
                           [this](const QVariant& v) { tell(withKindValue(_filters, v.toString())); });
    _lifecycle = new RailSelect(QStringLiteral("Lifecycle"),
                                {{QStringLiteral("any"), QStringLiteral("Any lifecycle")},
                                 {QStringLiteral("evergreen"), QStringLiteral("Current")},
                                 {QStringLiteral("working"), QStringLiteral("Working")}},
                                QStringLiteral("any"),
                                [this](const QVariant& v) { tell(withLifecycleValue(_filters, v.toString())); });
    for (RailSelect* select : {_status, _access, _kind, _lifecycle})
        column->addWidget(select);

    column->addWidget(new ThemedLabel(
        QStringLiteral("Label"), [] { return filtersFont(13); }, [] { return currentTokens().ink(35); }));
    _labels = new WrapRow(4);
    column->addWidget(_labels);
    _noLabels = new ThemedLabel(
        QString::fromLatin1(kNoLabelsText), [] { return filtersFont(13); }, [] { return currentTokens().ink(25); });
    _noLabels->setWordWrap(true);
    column->addWidget(_noLabels);
    setInputs({}, {});
}

LibraryFiltersPanel::~LibraryFiltersPanel() = default;

void LibraryFiltersPanel::setInputs(LibraryFilters filters, QStringList suggestions)
{
    _filters = std::move(filters);
    _suggestions = std::move(suggestions);
    _header->setText(headerText());
    _reset->setVisible(_filters.activeCount() > 0);
    _status->setValue(statusValue(_filters.status));
    _access->setValue(accessValue(_filters.access));
    _kind->setValue(kindValue(_filters));
    _lifecycle->setValue(_filters.lifecycle.value_or(QStringLiteral("any")));

    _labels = freshWrapRow(_labels, 4);
    _chips.clear();
    for (const QString& label : _suggestions) {
        const bool selected = std::any_of(_filters.labels.begin(), _filters.labels.end(), [&label](const QString& l) {
            return l.compare(label, Qt::CaseInsensitive) == 0;
        });
        auto* chip = new LibraryChip(label, selected);
        connect(chip, &AppInteraction::tapped, this, [this, label] { tell(withLabelToggled(_filters, label)); });
        _labels->add(chip);
        _chips.append(chip);
    }
    _labels->relayout();
    _labels->setVisible(!_chips.isEmpty());
    _noLabels->setVisible(_chips.isEmpty());
}

QString LibraryFiltersPanel::headerText() const
{
    const int count = _filters.activeCount();
    return count == 0 ? QStringLiteral("FILTERS") : QStringLiteral("FILTERS \u00B7 ") + QString::number(count);
}

bool LibraryFiltersPanel::showsNoLabels() const
{
    return _noLabels->isVisibleTo(this);
}

void LibraryFiltersPanel::tell(const LibraryFilters& next)
{
    Q_EMIT filtersChanged(next);
}

void LibraryFiltersPanel::paintEvent(QPaintEvent*)
{
    if (_inSheet)
        return;
    QPainter painter(this);
    painter.fillRect(QRectF(0, 0, width(), 1), currentTokens().ink(8));
}

} // namespace tolvik

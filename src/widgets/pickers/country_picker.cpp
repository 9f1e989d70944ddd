#include "widgets/pickers/country_picker.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/panels/panel_route.h"
#include "widgets/ui/text/app_input.h"

#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvik {

bool countryMatchesSearch(const Country& country, const QString& text)
{
    const QString query = text.trimmed().toLower();
    if (query.isEmpty())
        return true;
    return country.name.toLower().contains(query) || country.dialCode.contains(query) || country.code.toLower() == query;
}

CountryPickerList::CountryPickerList(const std::optional<Country>& current, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("country-picker"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, currentTokens().color(ColorRole::Surface));
    setPalette(palette);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    _search = new AppInput(AppInputVariant::standard, 1, this);
    _search->setObjectName(QStringLiteral("country-picker-search"));
    _search->setHintText(QStringLiteral("Search country or +code"));
    column->addWidget(_search);
    _list = new QListWidget(this);
    _list->setObjectName(QStringLiteral("country-picker-list"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setFont(AppleTypography::bodyStyle().toFont());
    QPalette listPalette = _list->palette();
    listPalette.setColor(QPalette::Base, currentTokens().color(ColorRole::Surface));
    listPalette.setColor(QPalette::Text, currentTokens().color(ColorRole::TextPrimary));
    listPalette.setColor(QPalette::Highlight, currentTokens().ink(10));
    listPalette.setColor(QPalette::HighlightedText, currentTokens().color(ColorRole::TextPrimary));
    _list->setPalette(listPalette);
    const QList<Country>& all = countries();
    for (qsizetype i = 0; i < all.size(); ++i) {
        auto* item = new QListWidgetItem(all[i].flag + QStringLiteral("  ") + all[i].name + QStringLiteral("  ")
                                         + all[i].dialCode);
        item->setData(Qt::UserRole, static_cast<int>(i));
        _list->addItem(item);
        if (current && all[i].code == current->code) {
            // The current country carries a mark in the primary colour.
            item->setText(item->text() + QStringLiteral("  \u2713"));
            item->setForeground(currentTokens().color(ColorRole::Accent));
            item->setData(Qt::AccessibleDescriptionRole, QStringLiteral("current"));
            _list->setCurrentItem(item);
        }
    }
    column->addWidget(_list, 1);
    auto* empty = new QLabel(QStringLiteral("No country found"), this);
    empty->setObjectName(QStringLiteral("country-picker-empty"));
    empty->setAlignment(Qt::AlignCenter);
    QPalette mutedPalette = empty->palette();
    mutedPalette.setColor(QPalette::WindowText, currentTokens().color(ColorRole::TextSecondary));
    empty->setPalette(mutedPalette);
    empty->hide();
    _empty = empty;
    column->addWidget(empty, 1);
    connect(_search, &AppInput::textChanged, this, [this](const QString& text) { filter(text); });
    connect(_list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { choose(_list->row(item)); });
    connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { choose(_list->row(item)); });
}

QSize CountryPickerList::sizeHint() const
{
    return QSize(420, 520);
}

void CountryPickerList::filter(const QString& text)
{
    const QList<Country>& all = countries();
    int shown = 0;
    for (int row = 0; row < _list->count(); ++row) {
        QListWidgetItem* item = _list->item(row);
        const bool matches = countryMatchesSearch(all[item->data(Qt::UserRole).toInt()], text);
        item->setHidden(!matches);
        shown += matches ? 1 : 0;
    }
    _list->setVisible(shown > 0);
    _empty->setVisible(shown == 0);
}

void CountryPickerList::choose(int row)
{
    QListWidgetItem* item = _list->item(row);
    if (!item)
        return;
    const QList<Country>& all = countries();
    const int index = item->data(Qt::UserRole).toInt();
    if (index >= 0 && index < all.size())
        Q_EMIT chosen(all[index]);
}

QCoro::Task<std::optional<Country>> showCountryPicker(QWidget* context, std::optional<Country> current)
{
    auto* picker = new CountryPickerList(current);
    PanelRouteOptions options;
    options.presentation = PanelPresentation::bottomSheet;
    options.sheetMaxFraction = 0.8;
    options.title = QStringLiteral("Country");
    PanelRoute* route = PanelRoute::open(context, picker, options);
    if (route->isFinished()) {
        delete picker;
        co_return std::nullopt;
    }
    picker->searchField()->setFocus();
    QPointer<PanelRoute> guard(route);
    QObject::connect(picker, &CountryPickerList::chosen, route, [guard](const Country& country) {
        if (guard)
            guard->close(country);
    });
    QCoro::Task<std::optional<std::any>> waiting = route->result();
    const std::optional<std::any> value = co_await waiting;
    if (!value || !value->has_value())
        co_return std::nullopt;
    if (const auto* typed = std::any_cast<Country>(&*value))
        co_return *typed;
    co_return std::nullopt;
}

} // namespace tolvik

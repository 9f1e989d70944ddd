#include "screens/wallet/activity_view.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/wallet/currency_theme.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "providers/state/window_owners.h"
#include "utils/async/spawn.h"
#include "utils/time/clock.h"
#include "widgets/chat/composer/composer_controls.h"
#include "widgets/common/held_rows.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/small_button.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/motion/skeleton.h"
#include "widgets/ui/text/themed_label.h"
#include "widgets/wallet/ledger_row.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {
namespace {

QColor activityMuted()
{
    return currentTokens().color(ColorRole::TextSecondary);
}

} // namespace

class ActivityView::Rows final : public HeldRowsDelegate
{
public:
    explicit Rows(ActivityView& view) : _view(view) {}

    QWidget* contentFor(const QString& key, QWidget*) override
    {
        if (key == QLatin1String("foot"))
            return foot();
        const auto at = _view._positions.constFind(key);
        if (at == _view._positions.constEnd())
            return nullptr;
        const LedgerItem& item = _view._items.at(*at);
        // Near the end, the next page is asked for once the current frame is done.
        if (*at >= _view._items.size() - 5 && _view._shown.nextCursor && !_view._shown.loadingMore && !_view._loadScheduled) {
            _view._loadScheduled = true;
            QPointer<ActivityView> view(&_view);
            QTimer::singleShot(0, &_view, [view] {
                if (view)
                    view->loadMore();
            });
        }
        if (item.heading) {
            auto* heading = new ThemedLabel(*item.heading, [] {
                QFont font = AppleTypography::captionStyle().toFont();
                font.setBold(true);
                return font;
            }, activityMuted);
            heading->setContentsMargins(0, 14, 0, 4);
            return heading;
        }
        ++_view._binds;
        return new LedgerRow(_view._shown.transactions.at(item.index), _view._state.read(currencyTokensProvider).state());
    }

private:
    QWidget* foot()
    {
        auto* holder = new QWidget;
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 8, 0, 8);
        row->addStretch();
        if (_view._shown.loadingMore) {
            row->addWidget(new AppSpinner(AppSpinnerSize::sm));
        } else if (_view._shown.nextCursor) {
            auto* more = new AppButton(QStringLiteral("Load more"));
            more->setObjectName(QStringLiteral("activityLoadMore"));
            more->setVariant(AppButtonVariant::ghost);
            QPointer<ActivityView> view(&_view);
            QObject::connect(more, &AppInteraction::tapped, more, [view] {
                if (view)
                    view->loadMore();
            });
            row->addWidget(more);
        } else {
            holder->setFixedHeight(16);
        }
        row->addStretch();
        return holder;
    }

    ActivityView& _view;
};

ActivityView::ActivityView(StateContainer& state, QWidget* parent) : QWidget(parent), _state(state)
{
    setObjectName(QStringLiteral("activityView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* strip = new QScrollArea;
    strip->setObjectName(QStringLiteral("activityChips"));
    strip->setFixedHeight(48);
    strip->setFrameShape(QFrame::NoFrame);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setWidgetResizable(true);
    strip->viewport()->setAutoFillBackground(false);
    auto* chipHolder = new QWidget;
    _chipRow = new QHBoxLayout(chipHolder);
    _chipRow->setContentsMargins(12, 8, 12, 8);
    _chipRow->setSpacing(6);
    strip->setWidget(chipHolder);
    _chips = strip;
    column->addWidget(_chips);

    _skeleton = new BalanceCardSkeleton;
    column->addWidget(_skeleton);
    auto* empty = new ThemedLabel(QStringLiteral("No transactions yet"), [] { return AppleTypography::bodySmStyle().toFont(); },
                                  activityMuted);
    empty->setObjectName(QStringLiteral("activityEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    _empty = empty;
    column->addWidget(_empty, 1);

    _list = new KeyedList;
    _list->setObjectName(QStringLiteral("activityRows"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->viewport()->setAutoFillBackground(false);
    _list->setDelegate(std::make_unique<Rows>(*this));
    auto* listHolder = new QWidget;
    auto* listColumn = new QVBoxLayout(listHolder);
    listColumn->setContentsMargins(12, 0, 12, floatingComposerClearance(1024));
    listColumn->addWidget(_list);
    column->addWidget(listHolder, 1);

    listen(_state.read(currencyProvider), this, [this](const CurrencyState& s) { show(s, false); });
    show(_state.read(currencyProvider).state(), true);
}

ActivityView::~ActivityView() = default;

void ActivityView::setCurrencyFilter(std::optional<QString> currency)
{
    _filter = std::move(currency);
    const CurrencyState shown = _shown;
    show(shown, true);
}

void ActivityView::loadMore()
{
    _loadScheduled = false;
    CurrencyNotifier& wallet = _state.read(currencyProvider);
    if (!wallet.state().nextCursor || wallet.state().loadingMore)
        return;
    // A failed page leaves the list as it was; the foot offers the next try.
    spawn(wallet.loadMore(), "loading older wallet activity");
}

void ActivityView::placeChips(const QStringList& currencies)
{
    const QStringList keys = currencies.size() >= 2 ? currencies : QStringList{};
    const bool same = keys == _chipKeys;
    _chipKeys = keys;
    _chips->setVisible(!keys.isEmpty());
    if (keys.isEmpty()) {
        while (QLayoutItem* item = _chipRow->takeAt(0)) {
            if (QWidget* w = item->widget())
                w->deleteLater();
            delete item;
        }
        return;
    }
    if (!same || _chipRow->count() != keys.size() + 2) {
        while (QLayoutItem* item = _chipRow->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        const CurrencyTokenTable& tokens = _state.read(currencyTokensProvider).state();
        auto add = [this](const QString& label, std::optional<QString> key) {
            auto* chip = new SmallButton(label, SmallButtonTone::outline);
            chip->setObjectName(QStringLiteral("activityChip"));
            chip->setProperty("currencyKey", key.value_or(QString()));
            chip->setProperty("chipLabel", label);
            connect(chip, &SmallButton::tapped, this, [this, key] { setCurrencyFilter(key); });
            _chipRow->addWidget(chip);
        };
        add(QStringLiteral("All"), std::nullopt);
        for (const QString& key : keys)
            add(CurrencyTheme::name(key, {}, tokens), key);
        _chipRow->addStretch(1);
    }
    for (int i = 0; i < _chipRow->count(); ++i) {
        auto* chip = dynamic_cast<SmallButton*>(_chipRow->itemAt(i)->widget());
        if (!chip)
            continue;
        const QString key = chip->property("currencyKey").toString();
        const bool selected = key.isEmpty() ? !_filter : _filter == key;
        chip->setTone(selected ? SmallButtonTone::primary : SmallButtonTone::outline);
        chip->setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    }
}

void ActivityView::show(const CurrencyState& next, bool force)
{
    const CurrencyState before = std::exchange(_shown, next);
    const bool skeleton = next.isLoading && next.transactions.isEmpty();
    _skeleton->setVisible(skeleton);
    if (skeleton) {
        _chips->hide();
        _empty->hide();
        _list->parentWidget()->hide();
        return;
    }
    placeChips(ledgerCurrencies(next.transactions));
    _items = groupLedgerByDay(next.transactions, _filter, windowClock(_state).now());
    _empty->setVisible(_items.isEmpty());
    _list->parentWidget()->setVisible(!_items.isEmpty());

    QStringList keys;
    keys.reserve(_items.size() + 1);
    _positions.clear();
    _positions.reserve(_items.size());
    QHash<QString, int> headingSeen;
    for (qsizetype i = 0; i < _items.size(); ++i) {
        const LedgerItem& item = _items.at(i);
        QString key;
        if (item.heading)
            key = QStringLiteral("day:") + *item.heading + QLatin1Char('#') + QString::number(headingSeen[*item.heading]++);
        else
            key = QStringLiteral("tx:") + next.transactions.at(item.index).id;
        _positions.insert(key, i);
        keys.append(key);
    }
    keys.append(QStringLiteral("foot"));
    QHash<QString, int> withFoot;
    withFoot.reserve(keys.size());
    for (int i = 0; i < keys.size(); ++i)
        withFoot.insert(keys.at(i), i);
    _list->setKeys(keys, withFoot);

    // Only rows whose transaction changed bind again.
    QStringList changed{QStringLiteral("foot")};
    if (force) {
        changed = keys;
    } else {
        QHash<QString, const CurrencyTransaction*> old;
        old.reserve(before.transactions.size());
        for (const CurrencyTransaction& t : before.transactions)
            old.insert(t.id, &t);
        for (const CurrencyTransaction& t : next.transactions) {
            const CurrencyTransaction* was = old.value(t.id);
            if (was && !(*was == t))
                changed.append(QStringLiteral("tx:") + t.id);
        }
    }
    _list->keysChanged(changed);
}

QStringList ActivityView::rowKeys() const
{
    QStringList keys;
    for (int i = 0; i < _list->count(); ++i)
        keys.append(_list->keyAt(i));
    return keys;
}

QStringList ActivityView::chipLabels() const
{
    QStringList labels;
    if (_chips->isHidden())
        return labels;
    for (int i = 0; i < _chipRow->count(); ++i)
        if (auto* chip = dynamic_cast<SmallButton*>(_chipRow->itemAt(i)->widget()))
            labels.append(chip->property("chipLabel").toString());
    return labels;
}

bool ActivityView::showsSkeleton() const
{
    return !_skeleton->isHidden();
}

QString ActivityView::emptyText() const
{
    return _empty->isHidden() ? QString() : static_cast<QLabel*>(_empty)->text();
}

} // namespace tolvik

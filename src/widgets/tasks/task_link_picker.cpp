#include "widgets/tasks/task_link_picker.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/display/source_label.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/app_button.h"
#include "widgets/ui/app_input.h"
#include "widgets/ui/themed_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <exception>

namespace tolvik {

namespace task_link_picker_detail {

QString pluralOf(const QString& kind, const TaskLinkPickerOptions& options)
{
    return options.noun.isEmpty() ? kind + QLatin1Char('s') : options.noun;
}

QString titleOf(const QString& kind, const TaskLinkPickerOptions& options)
{
    if (!options.title.isEmpty())
        return options.title;
    QString word = kind;
    if (!word.isEmpty())
        word[0] = word[0].toUpper();
    return QStringLiteral("Link ") + word;
}

QFont noteFont()
{
    return AppleTypography::role(AppleTypography::regular(), AppFontSizes::caption()).toFont();
}

} // namespace task_link_picker_detail

TaskLinkPickerBody::TaskLinkPickerBody(QStringList linkedIds, QString kind, std::function<void(QString)> onPick,
                                       TaskLinkPickerOptions options, PanelRoute* route, QWidget* parent)
    : QWidget(parent), _linked(linkedIds.begin(), linkedIds.end()), _kind(std::move(kind)),
      _onPick(std::move(onPick)), _opts(std::move(options)), _route(route)
{
    setObjectName(QStringLiteral("taskLinkPicker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    _search = new AppInput(AppInputVariant::standard, 1, this);
    _search->setObjectName(QStringLiteral("taskLinkPickerSearch"));
    _search->setHintText(QStringLiteral("Search ") + task_link_picker_detail::pluralOf(_kind, _opts)
                         + QStringLiteral("…"));
    connect(_search, &AppInput::textChanged, this, [this](const QString& text) { setQuery(text); });
    column->addWidget(_search);
    _list = new QVBoxLayout;
    _list->setSpacing(2);
    column->addLayout(_list);
    column->addStretch(1);
    setQuery(QString());
}

void TaskLinkPickerBody::setQuery(const QString& query)
{
    const int generation = ++_generation;
    spawn(runSearch(query.trimmed(), generation), "link picker search");
}

QCoro::Task<void> TaskLinkPickerBody::runSearch(QString query, int generation)
{
    QPointer<TaskLinkPickerBody> self(this);
    const auto search = _opts.search;
    _searching = true;
    QList<TaskLinkOption> found;
    if (search) {
        try {
            found = co_await search(query);
        } catch (const std::exception&) {
            found.clear();
        }
    }
    if (!self || generation != self->_generation)
        co_return;
    self->_searching = false;
    self->_options = found;
    self->renderOptions();
}

void TaskLinkPickerBody::renderOptions()
{
    discardLayoutItems(_list);
    if (_options.isEmpty()) {
        const QString empty = _opts.emptyLabel.isEmpty()
                                  ? QStringLiteral("No ") + task_link_picker_detail::pluralOf(_kind, _opts)
                                        + QStringLiteral(" to show")
                                  : _opts.emptyLabel;
        auto* label = new ThemedLabel(empty, task_link_picker_detail::noteFont,
                                      [] { return currentTokens().color(ColorRole::TextSecondary); }, this);
        label->setObjectName(QStringLiteral("taskLinkPickerEmpty"));
        _list->addWidget(label);
        return;
    }
    for (const TaskLinkOption& option : std::as_const(_options)) {
        auto* line = new QWidget(this);
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        if (option.vendorMark)
            layout->addWidget(new SourceLabel(*option.vendorMark, QString(), QString(), SourceLabelVariant::mark));
        auto* button = new AppButton(option.title, line);
        button->setObjectName(QStringLiteral("taskLinkOption-") + option.id);
        button->setVariant(AppButtonVariant::ghost);
        button->setSize(AppButtonSize::sm);
        const QString id = option.id;
        connect(button, &AppInteraction::tapped, this, [this, id] { pick(id); });
        // A linked option without a remove handler cannot be chosen again.
        button->setInteractionEnabled(!_linked.contains(id));
        layout->addWidget(button, 1, Qt::AlignLeft);
        if (!option.badge.isEmpty())
            layout->addWidget(new ThemedLabel(option.badge, task_link_picker_detail::noteFont,
                                              [] { return currentTokens().color(ColorRole::TextSecondary); }, line));
        _list->addWidget(line);
    }
}

void TaskLinkPickerBody::pick(const QString& id)
{
    if (_linked.contains(id))
        return;
    const auto onPick = _onPick;
    if (_opts.closeOnSelect) {
        if (_route)
            _route->close(id);
    } else {
        _linked.insert(id);
        renderOptions();
    }
    if (onPick)
        onPick(id);
}

namespace task_link_picker_detail {

// Built outside the coroutine: its lambda copies the arguments.
PanelBuilder pickerBuilder(const QStringList& linkedIds, const QString& kind, const std::function<void(QString)>& onPick,
                           const TaskLinkPickerOptions& options)
{
    const QString title = titleOf(kind, options);
    return [linkedIds, kind, onPick, options, title](PanelRoute& route) -> QWidget* {
        auto* body = new TaskLinkPickerBody(linkedIds, kind, onPick, options, &route);
        auto* panel = new AdaptivePanel(AdaptivePanel::titleText(title), body, {}, 380, 0, false, true);
        panel->setObjectName(QStringLiteral("taskLinkPickerPanel"));
        return panel;
    };
}

} // namespace task_link_picker_detail

QCoro::Task<void> TaskLinkPicker::show(QWidget* context, QStringList linkedIds, QString kind,
                                       std::function<void(QString)> onPick, TaskLinkPickerOptions options)
{
    QWidget* at = options.anchor ? options.anchor : context;
    PanelBuilder builder = task_link_picker_detail::pickerBuilder(linkedIds, kind, onPick, options);
    QCoro::Task<std::optional<QString>> shown = showAdaptivePanel<QString>(at, std::move(builder));
    co_await shown;
}

} // namespace tolvik

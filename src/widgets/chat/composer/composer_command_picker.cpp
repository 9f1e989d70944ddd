#include "widgets/chat/composer/composer_command_picker.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/keyed_list.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/show_adaptive_panel.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/text/app_input.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QTextLayout>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr int kCommandRowPaddingX = 16;
constexpr int kCommandRowPaddingY = 8;
constexpr int kCommandRegionHeight = 320;
constexpr int kCommandPickerWidth = 420;

QFont commandTitleFont()
{
    return AppleTypography::bodyStyle().toFont();
}

QFont commandSummaryFont()
{
    return AppleTypography::captionStyle().toFont();
}

} // namespace

class ComposerCommandPicker::Rows final : public KeyedListDelegate
{
public:
    explicit Rows(ComposerCommandPicker& owner) : _owner(owner) {}

    QWidget* createRow(const QString&, QWidget* parent) override
    {
        auto* row = new ComposerCommandRow(ComposerCommand{}, parent);
        QObject::connect(row, &QAbstractButton::clicked, &_owner, [owner = &_owner, row] {
            Q_EMIT owner->chosen(row->command().name);
        });
        return row;
    }

    void bindRow(QWidget* row, const QString& key) override
    {
        const qsizetype at = _owner._shownAt.value(key, -1);
        if (at < 0)
            return;
        ++_owner._binds;
        static_cast<ComposerCommandRow*>(row)->setCommand(_owner._shown.at(at));
    }

    int estimateHeight(const QString&, int) const override
    {
        return 2 * kCommandRowPaddingY + QFontMetrics(commandTitleFont()).height()
            + QFontMetrics(commandSummaryFont()).height();
    }

private:
    ComposerCommandPicker& _owner;
};

ComposerCommandRow::ComposerCommandRow(ComposerCommand command, QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCommand(std::move(command));
}

void ComposerCommandRow::setCommand(ComposerCommand command)
{
    _command = std::move(command);
    setObjectName(QStringLiteral("composer-command-") + _command.name);
    setAccessibleName(QLatin1Char('/') + _command.name);
    updateGeometry();
    update();
}

QStringList ComposerCommandRow::summaryLines(int width) const
{
    if (_command.summary.isEmpty())
        return {};
    const int textWidth = std::max(1, width - 2 * kCommandRowPaddingX);
    const QFont font = commandSummaryFont();
    QTextLayout layout(_command.summary, font);
    layout.beginLayout();
    QStringList lines;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(textWidth);
        lines.append(_command.summary.mid(line.textStart(), line.textLength()));
        if (lines.size() == 2 && line.textStart() + line.textLength() < _command.summary.size()) {
            // The rest goes behind an ellipsis on the second line.
            const QString rest = _command.summary.mid(line.textStart());
            lines.last() = QFontMetrics(font).elidedText(rest, Qt::ElideRight, textWidth);
        }
    }
    layout.endLayout();
    for (QString& line : lines)
        line = line.trimmed();
    return lines;
}

int ComposerCommandRow::heightForWidth(int width) const
{
    const int title = QFontMetrics(commandTitleFont()).height();
    const int summary = QFontMetrics(commandSummaryFont()).height() * int(summaryLines(width).size());
    return 2 * kCommandRowPaddingY + title + summary;
}

QSize ComposerCommandRow::sizeHint() const
{
    const int width = std::max(this->width(), kCommandPickerWidth - 48);
    return {width, heightForWidth(width)};
}

void ComposerCommandRow::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    if (_hovered || isDown())
        painter.fillRect(rect(), tokens.ink(5));
    const QFont title = commandTitleFont();
    painter.setFont(title);
    painter.setPen(tokens.color(ColorRole::TextPrimary));
    const int lineHeight = QFontMetrics(title).height();
    const QRect titleBox(kCommandRowPaddingX, kCommandRowPaddingY, width() - 2 * kCommandRowPaddingX, lineHeight);
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(title).elidedText(QLatin1Char('/') + _command.name, Qt::ElideRight,
                                                    titleBox.width()));
    const QFont summary = commandSummaryFont();
    painter.setFont(summary);
    painter.setPen(tokens.color(ColorRole::TextSecondary));
    const int summaryHeight = QFontMetrics(summary).height();
    int top = titleBox.bottom() + 1;
    for (const QString& line : summaryLines(width())) {
        painter.drawText(QRect(kCommandRowPaddingX, top, titleBox.width(), summaryHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        top += summaryHeight;
    }
}

void ComposerCommandRow::enterEvent(QEnterEvent* event)
{
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ComposerCommandRow::leaveEvent(QEvent* event)
{
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

ComposerCommandPicker::ComposerCommandPicker(const QString& initialFilter, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("composerCommandPicker"));
    _filter = new AppInput(AppInputVariant::compact);
    _filter->setObjectName(QStringLiteral("composerCommandFilter"));
    _filter->setHintText(QStringLiteral("Filter commands"));
    _filter->setPrefixText(QStringLiteral("/"));
    _filter->setText(initialFilter);
    connect(_filter, &AppInput::textChanged, this, [this] { render(); });
    setFocusProxy(_filter->editor());

    auto* region = new QWidget;
    region->setFixedHeight(kCommandRegionHeight);
    _region = new QStackedLayout(region);

    auto* spinnerPage = new QWidget;
    auto* spinnerColumn = new QVBoxLayout(spinnerPage);
    auto* spinner = new AppSpinner(AppSpinnerSize::md);
    spinner->setObjectName(QStringLiteral("composerCommandsLoading"));
    spinnerColumn->addWidget(spinner, 0, Qt::AlignCenter);
    _spinner = spinner;
    _region->addWidget(spinnerPage);

    auto* failedPage = new QWidget;
    auto* failedColumn = new QVBoxLayout(failedPage);
    _retry = new AppButton(QStringLiteral("Couldn't load commands. Retry"));
    _retry->setObjectName(QStringLiteral("composerCommandsRetry"));
    _retry->setVariant(AppButtonVariant::ghost);
    connect(_retry, &AppButton::tapped, this, &ComposerCommandPicker::retryRequested);
    failedColumn->addWidget(_retry, 0, Qt::AlignCenter);
    _region->addWidget(failedPage);

    auto* emptyPage = new QWidget;
    auto* emptyColumn = new QVBoxLayout(emptyPage);
    _empty = new ThemedLabel(
        QStringLiteral("No command matches"), [] { return AppleTypography::bodyStyle().toFont(); },
        [] { return currentTokens().color(ColorRole::TextSecondary); });
    _empty->setObjectName(QStringLiteral("composerCommandsEmpty"));
    emptyColumn->addWidget(_empty, 0, Qt::AlignCenter);
    _region->addWidget(emptyPage);

    _list = new KeyedList;
    _list->setObjectName(QStringLiteral("composerCommandList"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setDelegate(std::make_unique<Rows>(*this));
    _region->addWidget(_list);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_filter);
    column->addSpacing(8);
    column->addWidget(region);

    render();
}

ComposerCommandPicker::~ComposerCommandPicker() = default;

void ComposerCommandPicker::setCommands(ComposerCommandsState commands)
{
    _state = std::move(commands);
    render();
}

QList<ComposerCommandRow*> ComposerCommandPicker::rows() const
{
    QList<ComposerCommandRow*> rows;
    for (const QString& key : _list->liveKeys())
        rows.append(static_cast<ComposerCommandRow*>(_list->rowForKey(key)));
    return rows;
}

void ComposerCommandPicker::render()
{
    const ComposerCommandsState& state = _state;
    if (state.phase == ComposerCommandsPhase::loading) {
        _region->setCurrentIndex(0);
        return;
    }
    if (state.phase == ComposerCommandsPhase::failed) {
        _region->setCurrentIndex(1);
        return;
    }
    // Rows are keyed by name: a command that stays listed keeps its row, bound again only when it changed.
    QList<ComposerCommand> shown = filterComposerCommands(state.commands, _filter->text());
    QStringList keys;
    keys.reserve(shown.size());
    QStringList changed;
    QHash<QString, qsizetype> at;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const ComposerCommand& command = shown.at(i);
        if (at.contains(command.name))
            continue;
        at.insert(command.name, i);
        const qsizetype before = _shownAt.value(command.name, -1);
        if (before >= 0 && !(_shown.at(before) == command))
            changed << command.name;
        keys << command.name;
    }
    _shown = std::move(shown);
    _shownAt = std::move(at);
    _list->setKeys(keys);
    if (!changed.isEmpty())
        _list->keysChanged(changed);
    _region->setCurrentIndex(keys.isEmpty() ? 2 : 3);
}

QCoro::Task<std::optional<QString>> showComposerCommandPicker(QWidget* context, QString initialFilter,
                                                              std::function<void(ComposerCommandPicker&)> bind)
{
    PanelBuilder builder = [bind = std::move(bind), initialFilter](PanelRoute& route) -> QWidget* {
        QPointer<PanelRoute> guard(&route);
        auto* picker = new ComposerCommandPicker(initialFilter);
        if (bind)
            bind(*picker);
        QObject::connect(picker, &ComposerCommandPicker::chosen, picker, [guard](const QString& name) {
            if (guard)
                guard->close(name);
        });
        auto* panel = new AdaptivePanel(AdaptivePanel::titleText(QStringLiteral("Commands")), picker, {},
                                        kCommandPickerWidth, 0, false, true);
        panel->setObjectName(QStringLiteral("composerCommandPanel"));
        picker->setFocus();
        return panel;
    };
    co_return co_await showAdaptivePanel<QString>(context, std::move(builder));
}

} // namespace tolvik

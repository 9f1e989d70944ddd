#include "widgets/library/library_list_page.h"

#include "widgets/common/clear_scroll_area.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/motion/app_spinner.h"

#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

LibraryListPage::LibraryListPage(QWidget* filterRow, QWidget* parent) : QWidget(parent), _filterRow(filterRow)
{
    setObjectName(QStringLiteral("libraryListPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = makeClearScrollArea(QStringLiteral("libraryListScroll"), this);
    _scroll->setWidgetResizable(true);
    _content = new QWidget;
    _content->setAutoFillBackground(false);
    _column = new QVBoxLayout(_content);
    _column->setSpacing(0);
    if (_filterRow) {
        _column->addWidget(_filterRow);
        _column->addSpacing(12);
    }
    _spinner = new AppSpinner(AppSpinnerSize::md, _content);
    _column->addWidget(_spinner, 0, Qt::AlignHCenter);
    _empty = new AppEmptyState(QString(), AppEmptyStateVariant::compact, _content);
    _column->addWidget(_empty);
    _more = new AppButton(QStringLiteral("Show more"), _content);
    _more->setObjectName(QStringLiteral("libraryListShowMore"));
    _more->setVariant(AppButtonVariant::ghost);
    _more->setSize(AppButtonSize::sm);
    connect(_more, &AppInteraction::tapped, this, &LibraryListPage::showMoreRequested);
    _column->addWidget(_more, 0, Qt::AlignHCenter);
    _column->addStretch(1);
    _scroll->setWidget(_content);
    outer->addWidget(_scroll);
    rebuild();
}

LibraryListPage::~LibraryListPage() = default;

void LibraryListPage::setContent(LibraryListPageInputs inputs, QList<QWidget*> rows)
{
    for (QWidget* row : _rows) {
        if (!rows.contains(row))
            row->deleteLater();
    }
    _inputs = std::move(inputs);
    _rows = std::move(rows);
    rebuild();
    if (!_inputs.level && isVisible())
        askForLevel();
}

int LibraryListPage::bottomClearance() const
{
    return isDesktopWidth(this) ? 16 : _inputs.narrowBottomClearance;
}

void LibraryListPage::rebuild()
{
    _column->setContentsMargins(16, 16, 16, bottomClearance());
    // Rows go after the filter row (and its gap), before the spinner.
    const int first = _filterRow ? 2 : 0;
    for (int i = 0; i < _rows.size(); ++i) {
        QWidget* row = _rows[i];
        if (_column->indexOf(row) != first + i) {
            _column->removeWidget(row);
            _column->insertWidget(first + i, row);
        }
        row->show();
    }
    const std::optional<TreeLevel>& level = _inputs.level;
    const bool hasRows = !_rows.isEmpty();
    _spinner->setVisible(!hasRows && (!level || level->loading));
    const bool empty = !hasRows && level && !level->loading;
    _empty->setVisible(empty);
    if (empty) {
        _empty->titleLabel()->setText(level->failed ? _inputs.failedText : _inputs.emptyText);
        _empty->setIcon(_inputs.emptyIcon);
    }
    const bool more = level && level->nextCursor.has_value();
    _more->setVisible(more);
    _more->setLoading(more && level->loading);
}

bool LibraryListPage::showsSpinner() const
{
    return _spinner->isVisibleTo(this);
}

QString LibraryListPage::shownEmptyText() const
{
    return _empty->isVisibleTo(this) ? _empty->titleLabel()->text() : QString();
}

AppButton* LibraryListPage::showMoreButton() const
{
    return _more->isVisibleTo(this) ? _more : nullptr;
}

void LibraryListPage::askForLevel()
{
    if (_askQueued)
        return;
    _askQueued = true;
    // After the frame that shows the spinner.
    QTimer::singleShot(0, this, [this] {
        _askQueued = false;
        if (!_inputs.level)
            Q_EMIT loadRequested();
    });
}

void LibraryListPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!_inputs.level)
        askForLevel();
}

void LibraryListPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    _column->setContentsMargins(16, 16, 16, bottomClearance());
}

} // namespace tolvik

#include "widgets/library/library_bulk_bar.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/motion/app_spinner.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tolvik {

namespace {

constexpr char32_t kBulkMoveGlyph = 0xE334;    // folder-input
constexpr char32_t kBulkArchiveGlyph = 0xE041; // archive
constexpr char32_t kBulkTrashGlyph = 0xE18D;   // trash-2

QFont bulkCountFont()
{
    TextStyle style = AppleTypography::bodyStyle();
    style.size = 12;
    return style.toFont();
}

} // namespace

LibraryBulkBar::LibraryBulkBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("libraryBulkBar"));
    _content = new QWidget(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_content);
    auto* inner = new QHBoxLayout(_content);
    inner->setContentsMargins(12, 8, 12, 8);
    inner->setSpacing(4);
    _count = new ThemedLabel({}, &bulkCountFont, [] { return currentTokens().ink(40); });
    inner->addWidget(_count);
    inner->addSpacing(4);
    _move = new AppIconButton(kBulkMoveGlyph, QStringLiteral("Move to…"));
    _archive = new AppIconButton(kBulkArchiveGlyph, QStringLiteral("Archive selected"));
    _trash = new AppIconButton(kBulkTrashGlyph, QStringLiteral("Move selected to trash"));
    for (AppIconButton* button : {_move, _archive, _trash})
        inner->addWidget(button);
    inner->addStretch(1);
    _spinner = new AppSpinner(AppSpinnerSize::sm);
    _spinner->setColor(currentTokens().ink(40));
    inner->addWidget(_spinner);
    _clear = new AppIconButton(glyphs::kX, QStringLiteral("Clear selection"));
    inner->addWidget(_clear);

    connect(_move, &AppInteraction::tapped, this, [this] {
        if (!_running)
            Q_EMIT moveRequested(_selected);
    });
    connect(_archive, &AppInteraction::tapped, this, [this] {
        if (!_running)
            Q_EMIT runRequested(LibraryBulkAction::archive, _selected);
    });
    connect(_trash, &AppInteraction::tapped, this, [this] {
        if (!_running)
            Q_EMIT runRequested(LibraryBulkAction::trash, _selected);
    });
    connect(_clear, &AppInteraction::tapped, this, [this] {
        if (!_running)
            Q_EMIT clearRequested();
    });
    refresh();
}

LibraryBulkBar::~LibraryBulkBar() = default;

void LibraryBulkBar::setSelected(QStringList ids)
{
    if (_selected == ids)
        return;
    _selected = std::move(ids);
    refresh();
}

void LibraryBulkBar::setRunning(std::optional<LibraryBulkAction> running)
{
    if (_running == running)
        return;
    _running = running;
    refresh();
}

QString LibraryBulkBar::countText() const
{
    return QString::number(_selected.size()) + QStringLiteral(" selected");
}

bool LibraryBulkBar::showsSpinner() const
{
    return _spinner->isVisibleTo(this);
}

void LibraryBulkBar::refresh()
{
    _content->setVisible(!_selected.isEmpty());
    _count->setText(countText());
    for (AppIconButton* button : {_move, _archive, _trash, _clear})
        button->setInteractionEnabled(!_running);
    _spinner->setVisible(_running.has_value());
    updateGeometry();
    update();
}

QSize LibraryBulkBar::sizeHint() const
{
    return _selected.isEmpty() ? QSize(0, 0) : QWidget::sizeHint();
}

QSize LibraryBulkBar::minimumSizeHint() const
{
    return _selected.isEmpty() ? QSize(0, 0) : QWidget::minimumSizeHint();
}

void LibraryBulkBar::paintEvent(QPaintEvent*)
{
    if (_selected.isEmpty())
        return;
    const AppTokens& tokens = currentTokens();
    QPainter painter(this);
    painter.fillRect(rect(), tokens.glassFill());
    painter.fillRect(QRectF(0, 0, width(), 1), tokens.ink(5));
}

} // namespace tolvik

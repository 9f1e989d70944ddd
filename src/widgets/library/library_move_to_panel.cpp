#include "widgets/library/library_move_to_panel.h"

#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_search_field.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace tolvik {

namespace {

constexpr char32_t kMoveFolderGlyph = 0xE0D7;
constexpr double kMoveRowPadX = 10;
constexpr double kMoveRowPadY = 8;
constexpr double kMoveRowGlyph = 14;
constexpr double kMoveRowGap = 8;
const QString kPathSeparator = QStringLiteral(" \u203A ");

QFont moveRowFont()
{
    return AppleTypography::bodyStyle().toFont();
}

// The note under an empty list, in the theme's light ink.
class LibraryMoveNote final : public QWidget
{
public:
    explicit LibraryMoveNote(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("libraryMoveToEmptyNote"));
        setAccessibleName(QString::fromLatin1(LibraryMoveToPanel::kEmptyNote));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const QFontMetricsF metrics(noteFont());
        const QRectF bounds = metrics.boundingRect(QRectF(0, 0, std::max(1, width - 24), 10000), Qt::TextWordWrap,
                                                   QString::fromLatin1(LibraryMoveToPanel::kEmptyNote));
        return int(std::ceil(bounds.height())) + 24;
    }
    QSize sizeHint() const override { return {320, heightForWidth(320)}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(noteFont());
        painter.setPen(currentTokens().ink(30));
        painter.drawText(QRectF(rect()).adjusted(12, 12, -12, -12), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                         QString::fromLatin1(LibraryMoveToPanel::kEmptyNote));
    }

private:
    static QFont noteFont()
    {
        TextStyle style = AppleTypography::bodyStyle();
        style.size = 12;
        return style.toFont();
    }
};

} // namespace

LibraryDestinationRow::LibraryDestinationRow(QString title, QStringList path, QWidget* parent)
    : AppInteraction(parent), _title(std::move(title)), _path(std::move(path))
{
    setObjectName(QStringLiteral("libraryDestinationRow"));
    setFillWidth(true);
    setShrinkable(true);
    setAccessibleName((QStringList(_path) << _title).join(kPathSeparator));
}

QSize LibraryDestinationRow::contentSize() const
{
    const QFontMetricsF metrics(moveRowFont());
    const QString text = _path.isEmpty() ? _title : _path.join(kPathSeparator) + kPathSeparator + _title;
    return {int(std::ceil(kMoveRowPadX * 2 + kMoveRowGlyph + kMoveRowGap + metrics.horizontalAdvance(text))),
            int(std::ceil(kMoveRowPadY * 2 + std::max(metrics.height(), kMoveRowGlyph)))};
}

void LibraryDestinationRow::paintContent(QPainter& painter, const QRectF& box, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    painter.setRenderHint(QPainter::Antialiasing);
    if (state.hot()) {
        QPainterPath shape;
        shape.addRoundedRect(box, tokens.radii.medium, tokens.radii.medium);
        painter.fillPath(shape, tokens.ink(5));
    }
    const QRectF inner = box.adjusted(kMoveRowPadX, kMoveRowPadY, -kMoveRowPadX, -kMoveRowPadY);
    const QRectF glyph(inner.left(), inner.center().y() - kMoveRowGlyph / 2, kMoveRowGlyph, kMoveRowGlyph);
    paintAppGlyph(painter, glyph, kMoveFolderGlyph, kMoveRowGlyph, tokens.color(ColorRole::Accent));

    const QFont font = moveRowFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    double x = glyph.right() + kMoveRowGap;
    const double right = inner.right();
    const double baseline = inner.center().y() + (metrics.ascent() - metrics.descent()) / 2;
    // One line: the path (ink 35 %) gives way to the title (ink 70 %) when room runs out.
    if (!_path.isEmpty()) {
        const QString pathText = _path.join(kPathSeparator) + kPathSeparator;
        const double titleWidth = std::min(metrics.horizontalAdvance(_title), (right - x) / 2);
        const QString shownPath = metrics.elidedText(pathText, Qt::ElideRight, std::max(0.0, right - x - titleWidth));
        painter.setPen(tokens.ink(35));
        painter.drawText(QPointF(x, baseline), shownPath);
        x += metrics.horizontalAdvance(shownPath);
    }
    painter.setPen(tokens.ink(70));
    painter.drawText(QPointF(x, baseline), metrics.elidedText(_title, Qt::ElideRight, std::max(0.0, right - x)));
}

LibraryMoveToPanel::LibraryMoveToPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("libraryMoveToPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    _search = new AppSearchField(AppSearchFieldVariant::standard, this);
    _search->setHintText(QStringLiteral("Find a collection..."));
    _search->setSemanticLabel(QStringLiteral("Find a collection"));
    _search->setAutofocus(true);
    column->addWidget(_search);
    _list = new QVBoxLayout;
    _list->setContentsMargins(0, 0, 0, 0);
    _list->setSpacing(0);
    column->addLayout(_list);
    _note = new LibraryMoveNote(this);
    _note->hide();
    column->addWidget(_note);
    connect(_search, &AppSearchField::changed, this, &LibraryMoveToPanel::queryChanged);
}

LibraryMoveToPanel::~LibraryMoveToPanel() = default;

QString LibraryMoveToPanel::titleFor(const QString& label, bool alsoAdd)
{
    if (alsoAdd)
        return QStringLiteral("Also add ") + label + QStringLiteral(" to");
    return QStringLiteral("Move ") + label;
}

void LibraryMoveToPanel::setTargets(const LibraryMoveTargets& targets)
{
    if (_everSet && targets == _shown)
        return;
    _everSet = true;
    _shown = targets;
    // Later: a row may be telling its tap right now.
    for (LibraryDestinationRow* row : std::as_const(_rows)) {
        _list->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    _rows.clear();
    const auto addRow = [this](const QString& title, const QStringList& path, LibraryDestination destination) {
        auto* row = new LibraryDestinationRow(title, path, this);
        connect(row, &AppInteraction::tapped, this, [this, destination] { Q_EMIT destinationChosen(destination); });
        _list->addWidget(row);
        _rows.append(row);
    };
    if (targets.offerTop)
        addRow(QStringLiteral("Top of the Library"), {}, LibraryDestination{});
    for (const LibraryMoveTarget& target : targets.collections)
        addRow(target.title, target.path, LibraryDestination{target.id});
    _note->setVisible(targets.collections.isEmpty());
    updateGeometry();
}

bool LibraryMoveToPanel::showsEmptyNote() const
{
    return !_note->isHidden();
}

} // namespace tolvik

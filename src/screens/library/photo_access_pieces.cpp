#include "screens/library/photo_access_pieces.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_empty_state.h"
#include "widgets/ui/controls/app_glyph.h"
#include "widgets/ui/text/themed_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvik {
namespace {

constexpr char32_t kPhotosGlyph = 0xE0F6;      // image
constexpr char32_t kSomePhotosGlyph = 0xE0F6;  // image
constexpr char32_t kAllPhotosGlyph = 0xE064;   // camera
constexpr char32_t kChosenGlyph = 0xE07C;      // check-circle
constexpr char32_t kUnchosenGlyph = 0xE076;    // circle
constexpr double kCardAspect = 0.78;           // width to height
constexpr int kIntroMaxWidth = 420;

ThemedLabel* textLabel(const QString& text, TextStyle (*style)(), int ink, bool wrap = true)
{
    auto* label = new ThemedLabel(text, [style] { return style().toFont(); }, [ink] { return currentTokens().ink(ink); });
    label->setWordWrap(wrap);
    return label;
}

QWidget* introChoice(char32_t glyph, const QString& title, const QString& line)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* icon = new QLabel;
    icon->setFixedSize(24, 24);
    const QColor color = currentTokens().ink(60);
    QPixmap mark(48, 48);
    mark.setDevicePixelRatio(2);
    mark.fill(Qt::transparent);
    {
        QPainter painter(&mark);
        paintAppGlyph(painter, QRectF(0, 0, 24, 24), glyph, 18, color);
    }
    icon->setPixmap(mark);
    layout->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(textLabel(title, &AppleTypography::bodySmStyle, 90));
    text->addWidget(textLabel(line, &AppleTypography::captionStyle, 60));
    layout->addLayout(text, 1);
    return row;
}

} // namespace

PhotoAccessIntro::PhotoAccessIntro(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* centre = new QHBoxLayout(page);
    centre->addStretch(1);
    auto* column = new QWidget;
    column->setMaximumWidth(kIntroMaxWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(24, 32, 24, 32);
    layout->setSpacing(16);
    auto* icon = new AppEmptyState(QStringLiteral("See your photos in Library"), AppEmptyStateVariant::compact);
    icon->setIcon(kPhotosGlyph, true);
    icon->setMessage(QStringLiteral(
        "Your device will ask how much Tolvik may see. Photos stay on this device; Tolvik does not upload them."));
    layout->addWidget(icon);
    layout->addWidget(introChoice(kSomePhotosGlyph, QStringLiteral("Only some photos"),
                                  QStringLiteral("Pick the photos and videos Tolvik may see. You can change them later "
                                                 "from here.")));
    layout->addWidget(introChoice(kAllPhotosGlyph, QStringLiteral("All photos"),
                                  QStringLiteral("Your device lets Tolvik read the whole library. You then choose which "
                                                 "albums Tolvik shows, and it reads nothing outside them.")));
    _continue = new AppButton(QStringLiteral("Continue"));
    _continue->setVariant(AppButtonVariant::primary);
    _continue->setFullWidth(true);
    connect(_continue, &AppInteraction::tapped, this, [this] {
        if (_busy)
            return;
        setBusy(true);
        Q_EMIT continueRequested();
    });
    layout->addWidget(_continue);
    layout->addStretch(1);
    centre->addWidget(column, 10);
    centre->addStretch(1);
    scroll->setWidget(page);
}

void PhotoAccessIntro::setBusy(bool busy)
{
    _busy = busy;
    _continue->setLoading(busy);
}

PhotoCategoryCard::PhotoCategoryCard(PhotoCategory category, bool chosen, QWidget* parent)
    : QWidget(parent), _category(std::move(category)), _chosen(chosen)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(accessibleText());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMaximumWidth(PhotoCategoryChooser::kCardMaxWidth);
}

void PhotoCategoryCard::setChosen(bool chosen)
{
    _chosen = chosen;
    setAccessibleDescription(chosen ? QStringLiteral("Chosen") : QStringLiteral("Not chosen"));
    update();
}

void PhotoCategoryCard::setCover(QImage cover)
{
    _cover = std::move(cover);
    update();
}

QString PhotoCategoryCard::accessibleText() const
{
    return _category.name + QStringLiteral(", ") + QString::number(_category.count) + QStringLiteral(" items");
}

int PhotoCategoryCard::heightForWidth(int width) const
{
    return int(width / kCardAspect);
}

QSize PhotoCategoryCard::sizeHint() const
{
    return {PhotoCategoryChooser::kCardMaxWidth, heightForWidth(PhotoCategoryChooser::kCardMaxWidth)};
}

void PhotoCategoryCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const AppTokens& tokens = currentTokens();
    const int side = width();
    const QRectF square(1, 1, side - 2, side - 2);
    QPainterPath clip;
    clip.addRoundedRect(square, 12, 12);
    if (_cover.isNull()) {
        painter.fillPath(clip, tokens.ink(8));
    } else {
        painter.save();
        painter.setClipPath(clip);
        const QSize scaled = _cover.size().scaled(square.size().toSize(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(square.center().x() - scaled.width() / 2.0, square.center().y() - scaled.height() / 2.0,
                            scaled.width(), scaled.height());
        painter.drawImage(target, _cover);
        painter.restore();
    }
    const QColor accent = tokens.color(ColorRole::Accent);
    painter.setPen(QPen(_chosen ? accent : tokens.color(ColorRole::Border), _chosen ? 2 : 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(clip);
    paintAppGlyph(painter, QRectF(side - 8 - 16, 8, 16, 16), _chosen ? kChosenGlyph : kUnchosenGlyph, 16,
                  _chosen ? accent : QColor(Qt::white));

    const QFont nameFont = AppleTypography::bodySmStyle().toFont();
    const QFont countFont = AppleTypography::captionStyle().toFont();
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics countMetrics(countFont);
    int top = side + 6;
    painter.setFont(nameFont);
    painter.setPen(tokens.ink(90));
    painter.drawText(QRect(0, top, side, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(_category.name, Qt::ElideRight, side));
    top += nameMetrics.height() + 2;
    painter.setFont(countFont);
    painter.setPen(tokens.ink(60));
    painter.drawText(QRect(0, top, side, countMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::number(_category.count) + QStringLiteral(" items"));
}

void PhotoCategoryCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

void PhotoCategoryCard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

PhotoCategoryChooser::PhotoCategoryChooser(QList<PhotoCategory> categories, QSet<QString> chosen, QWidget* parent)
    : QWidget(parent), _categories(std::move(categories)), _chosen(std::move(chosen))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget;
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(24, 20, 24, 12);
    headerLayout->setSpacing(6);
    headerLayout->addWidget(textLabel(QStringLiteral("Choose albums"), &AppleTypography::headingStyle, 90));
    headerLayout->addWidget(textLabel(QStringLiteral("Tolvik shows and reads only the albums you choose. Your device "
                                                     "still lets Tolvik read the whole library; change that in Settings."),
                                      &AppleTypography::captionStyle, 60));
    auto* countRow = new QHBoxLayout;
    countRow->setSpacing(8);
    _count = textLabel(QString(), &AppleTypography::captionStyle, 60, false);
    countRow->addWidget(_count);
    countRow->addStretch(1);
    _selectAll = new AppButton(QStringLiteral("Select all"));
    _selectAll->setVariant(AppButtonVariant::ghost);
    _selectAll->setSize(AppButtonSize::sm);
    connect(_selectAll, &AppInteraction::tapped, this, [this] {
        QSet<QString> all;
        for (const PhotoCategory& category : _categories)
            all.insert(category.id);
        setChosen(std::move(all));
    });
    countRow->addWidget(_selectAll);
    _clearAll = new AppButton(QStringLiteral("Clear all"));
    _clearAll->setVariant(AppButtonVariant::ghost);
    _clearAll->setSize(AppButtonSize::sm);
    connect(_clearAll, &AppInteraction::tapped, this, [this] { setChosen({}); });
    countRow->addWidget(_clearAll);
    headerLayout->addLayout(countRow);
    column->addWidget(header);

    if (_categories.isEmpty()) {
        auto* empty = new AppEmptyState(QStringLiteral("No photos or videos on this device"));
        empty->setIcon(kPhotosGlyph, true);
        _empty = empty->titleLabel();
        column->addWidget(empty, 1);
    } else {
        _scroll = new QScrollArea;
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setWidgetResizable(true);
        _grid = new QWidget;
        _gridLayout = new QGridLayout(_grid);
        _gridLayout->setContentsMargins(24, 8, 24, 16);
        _gridLayout->setHorizontalSpacing(kCardGap);
        _gridLayout->setVerticalSpacing(kCardGap);
        for (const PhotoCategory& category : _categories) {
            auto* card = new PhotoCategoryCard(category, _chosen.contains(category.id));
            const QString id = category.id;
            connect(card, &PhotoCategoryCard::tapped, this, [this, id] { toggle(id); });
            _cards.append(card);
        }
        _scroll->setWidget(_grid);
        column->addWidget(_scroll, 1);
        placeCards();
    }

    auto* footer = new QWidget;
    footer->setObjectName(QStringLiteral("photoChooserFooter"));
    auto* footerLayout = new QHBoxLayout(footer);
    footerLayout->setContentsMargins(24, 12, 24, 16);
    footerLayout->setSpacing(8);
    footerLayout->addStretch(1);
    _cancel = new AppButton(QStringLiteral("Cancel"));
    _cancel->setVariant(AppButtonVariant::ghost);
    connect(_cancel, &AppInteraction::tapped, this, [this] { Q_EMIT cancelled(); });
    footerLayout->addWidget(_cancel);
    _continue = new AppButton(QStringLiteral("Continue"));
    _continue->setVariant(AppButtonVariant::primary);
    connect(_continue, &AppInteraction::tapped, this, [this] {
        const QSet<QString> copy = _chosen;
        Q_EMIT continued(copy);
    });
    footerLayout->addWidget(_continue);
    auto* border = new QFrame;
    border->setFrameShape(QFrame::HLine);
    border->setFixedHeight(1);
    border->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(currentTokens().color(ColorRole::Border).name(QColor::HexArgb)));
    column->addWidget(border);
    column->addWidget(footer);
    setChosen(_chosen);
}

QString PhotoCategoryChooser::countText() const
{
    return _count->text();
}

QString PhotoCategoryChooser::emptyText() const
{
    return _empty ? _empty->text() : QString();
}

void PhotoCategoryChooser::toggle(const QString& id)
{
    QSet<QString> next = _chosen;
    if (!next.remove(id))
        next.insert(id);
    setChosen(std::move(next));
}

void PhotoCategoryChooser::setChosen(QSet<QString> chosen)
{
    _chosen = std::move(chosen);
    for (PhotoCategoryCard* card : _cards)
        card->setChosen(_chosen.contains(card->category().id));
    _count->setText(QString::number(_chosen.size()) + QStringLiteral(" of ") + QString::number(_categories.size()) +
                    QStringLiteral(" selected"));
    _selectAll->setInteractionEnabled(!_categories.isEmpty());
    _clearAll->setInteractionEnabled(!_chosen.isEmpty());
}

void PhotoCategoryChooser::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeCards();
}

void PhotoCategoryChooser::placeCards()
{
    if (!_gridLayout)
        return;
    const QMargins margins = _gridLayout->contentsMargins();
    const int available = std::max(kCardMaxWidth, width() - margins.left() - margins.right());
    const int columns = std::max(1, (available + kCardGap) / (kCardMaxWidth + kCardGap) +
                                        ((available + kCardGap) % (kCardMaxWidth + kCardGap) ? 1 : 0));
    if (columns == _columns)
        return;
    _columns = columns;
    for (PhotoCategoryCard* card : _cards)
        _gridLayout->removeWidget(card);
    for (int i = 0; i < _cards.size(); ++i)
        _gridLayout->addWidget(_cards[i], i / columns, i % columns, Qt::AlignTop | Qt::AlignLeft);
    for (int c = 0; c < columns; ++c)
        _gridLayout->setColumnStretch(c, 1);
    _gridLayout->setRowStretch(int((_cards.size() + columns - 1) / columns), 1);
}

LimitedPhotoAccessBanner::LimitedPhotoAccessBanner(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(8);
    row->addWidget(textLabel(QStringLiteral("Tolvik can see only the photos you picked."), &AppleTypography::captionStyle,
                             70),
                   1);
    _manage = new AppButton(QStringLiteral("Manage"));
    _manage->setVariant(AppButtonVariant::outline);
    _manage->setSize(AppButtonSize::sm);
    connect(_manage, &AppInteraction::tapped, this, [this] { Q_EMIT manageRequested(); });
    row->addWidget(_manage);
    _allowAll = new AppButton(QStringLiteral("Allow all in Settings"));
    _allowAll->setVariant(AppButtonVariant::ghost);
    _allowAll->setSize(AppButtonSize::sm);
    connect(_allowAll, &AppInteraction::tapped, this, [this] { Q_EMIT allowAllRequested(); });
    row->addWidget(_allowAll);
}

void LimitedPhotoAccessBanner::setSystemControlsShown(bool shown)
{
    _manage->setVisible(shown);
    _allowAll->setVisible(shown);
}

void LimitedPhotoAccessBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, height() - 1, width(), 1), currentTokens().color(ColorRole::Border));
}

} // namespace tolvik

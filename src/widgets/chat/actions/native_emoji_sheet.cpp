#include "widgets/chat/actions/native_emoji_sheet.h"

#include "core/chat/emoji_picker_rules.h"
#include "core/theme/theme_controller.h"
#include "utils/prefs/preferences.h"
#include "widgets/display/emoji_text_object.h"
#include "widgets/panels/adaptive_panel.h"
#include "widgets/panels/panel_route.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tolvik {

const QStringList& nativeSheetEmojis()
{
    static const QStringList emojis = [] {
        static const char16_t* const entries[] = {
        u"\U0001F600", u"\U0001F603", u"\U0001F604", u"\U0001F601", u"\U0001F606", u"\U0001F605", u"\U0001F602", u"\U0001F923",
        u"\U0001F972", u"\U0001F60A", u"\U0001F607", u"\U0001F642", u"\U0001F643", u"\U0001F609", u"\U0001F60C", u"\U0001F60D",
        u"\U0001F970", u"\U0001F618", u"\U0001F60B", u"\U0001F61B", u"\U0001F61C", u"\U0001F92A", u"\U0001F928", u"\U0001F9D0",
        u"\U0001F913", u"\U0001F60E", u"\U0001F973", u"\U0001F60F", u"\U0001F612", u"\U0001F614", u"\U0001F61E", u"\U0001F61F",
        u"\U0001F641", u"\u2639\uFE0F", u"\U0001F623", u"\U0001F629", u"\U0001F97A", u"\U0001F622", u"\U0001F62D", u"\U0001F624",
        u"\U0001F620", u"\U0001F621", u"\U0001F92C", u"\U0001F92F", u"\U0001F633", u"\U0001F975", u"\U0001F976", u"\U0001F631",
        u"\U0001F628", u"\U0001F630", u"\U0001F625", u"\U0001F917", u"\U0001F914", u"\U0001FAE3", u"\U0001F92D", u"\U0001FAE1",
        u"\U0001F92B", u"\U0001FAE0", u"\U0001F610", u"\U0001F62C", u"\U0001F644", u"\U0001F62E", u"\U0001F632", u"\U0001F971",
        u"\U0001F634", u"\U0001F924", u"\U0001F62A", u"\U0001F922", u"\U0001F92E", u"\U0001F927", u"\U0001F637", u"\U0001F912",
        u"\U0001F44D", u"\U0001F44E", u"\U0001F44C", u"\U0001F90C", u"\u270C\uFE0F", u"\U0001F91E", u"\U0001FAF0", u"\U0001F91F",
        u"\U0001F918", u"\U0001F919", u"\U0001F448", u"\U0001F449", u"\U0001F446", u"\U0001F447", u"\u261D\uFE0F", u"\u270B",
        u"\U0001F91A", u"\U0001F590\uFE0F", u"\U0001F596", u"\U0001F44B", u"\U0001F91D", u"\U0001F64F", u"\u270D\uFE0F", u"\U0001F4AA",
        u"\U0001F44F", u"\U0001F64C", u"\U0001F450", u"\U0001F932", u"\U0001FAF6", u"\U0001F64B", u"\U0001F926", u"\U0001F937",
        u"\U0001F481", u"\u2764\uFE0F", u"\U0001F9E1", u"\U0001F49B", u"\U0001F49A", u"\U0001F499", u"\U0001F49C", u"\U0001F5A4",
        u"\U0001F90D", u"\U0001F494", u"\u2763\uFE0F", u"\U0001F495", u"\U0001F49E", u"\U0001F493", u"\U0001F497", u"\U0001F496",
        u"\U0001F498", u"\U0001F49D", u"\U0001F4AF", u"\u2705", u"\u274C", u"\u2757", u"\u2753", u"\u2B50",
        u"\U0001F31F", u"\u2728", u"\u26A1", u"\U0001F525", u"\U0001F4A5", u"\U0001F4AB", u"\U0001F3AF", u"\U0001F4CA",
        u"\U0001F4C8", u"\U0001F3C6", u"\U0001F947", u"\U0001F389", u"\U0001F38A", u"\U0001F388", u"\U0001F381", u"\U0001F382",
        u"\U0001F370", u"\U0001F3B5", u"\u2615", u"\U0001F355", u"\U0001F354", u"\U0001F32E", u"\U0001F34E", u"\U0001F37A",
        u"\U0001F942", u"\u2600\uFE0F", u"\U0001F308", u"\U0001F4A1", u"\U0001F4CC", u"\U0001F517", u"\U0001F4C5", u"\u23F0",
        u"\U0001F440", u"\U0001F680", u"\U0001F648", u"\U0001F916", u"\U0001F4AC", u"\U0001F4F7", u"\U0001F4CD",
        };
        QStringList list;
        for (const char16_t* entry : entries)
            list.append(QString::fromUtf16(entry));
        return list;
    }();
    return emojis;
}

namespace {

constexpr int kNativeEmojiPadX = 12;
constexpr int kNativeEmojiPadY = 8;
constexpr double kNativeEmojiSheetFraction = 0.42;
constexpr double kNativeEmojiDialogWidth = 420;
const QString kNativeEmojiRecentKey = QStringLiteral("emoji_picker_recent");
const QString kNativeEmojiToneKey = QStringLiteral("emoji_picker_skin_tone");

// The chooser's categories: a slice of the fixed list each, after "recent".
struct NativeEmojiCategory
{
    const char* key;
    const char16_t* icon;
    const char* label;
    int first;
    int last;
};

const NativeEmojiCategory kNativeEmojiCategories[] = {
    {"recent", u"\U0001F552", "Recently used", 0, -1},
    {"smileys", u"\U0001F600", "Smileys", 0, 71},
    {"people", u"\U0001F44D", "People and gestures", 72, 104},
    {"hearts", u"\u2764\uFE0F", "Hearts", 105, 121},
    {"symbols", u"\u2728", "Symbols", 122, 136},
    {"activities", u"\U0001F389", "Celebrations and food", 137, 152},
    {"objects", u"\U0001F4A1", "Objects and places", 153, 166},
};

QFont nativeEmojiFont(int pixelSize)
{
    QFont font = colourEmojiFont(currentTokens().bodyFont);
    font.setPixelSize(pixelSize);
    return font;
}

// The sample hand of each skin tone.
QString nativeEmojiToneSample(int tone)
{
    return emojiWithSkinTone(QStringLiteral("\u270B"), tone);
}

} // namespace

NativeEmojiGrid::NativeEmojiGrid(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("nativeEmojiGrid"));
    _emojis = nativeSheetEmojis();
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void NativeEmojiGrid::setEmojis(const QStringList& emojis)
{
    if (emojis == _emojis)
        return;
    _emojis = emojis;
    _hover = -1;
    _pressed = -1;
    updateGeometry();
    update();
}

void NativeEmojiGrid::setSkinTone(int tone)
{
    tone = std::clamp(tone, 0, kEmojiSkinToneCount - 1);
    if (tone == _tone)
        return;
    _tone = tone;
    update();
}

QString NativeEmojiGrid::shownAt(int index) const
{
    if (index < 0 || index >= _emojis.size())
        return {};
    return emojiWithSkinTone(_emojis.at(index), _tone);
}

int NativeEmojiGrid::columnsFor(int width) const
{
    const double inner = std::max(1, width - 2 * kNativeEmojiPadX);
    return std::max(1, int(std::ceil(inner / double(kMaxTile + kGap))));
}

QRectF NativeEmojiGrid::tileRect(int index) const
{
    const int cols = columns();
    const double inner = std::max(1, width() - 2 * kNativeEmojiPadX);
    const double tile = (inner - kGap * (cols - 1)) / cols;
    const int row = index / cols;
    const int col = index % cols;
    return {kNativeEmojiPadX + col * (tile + kGap), kNativeEmojiPadY + row * (tile + kGap), tile, tile};
}

int NativeEmojiGrid::indexAt(QPointF point) const
{
    for (int i = 0; i < _emojis.size(); ++i) {
        if (tileRect(i).contains(point))
            return i;
    }
    return -1;
}

int NativeEmojiGrid::heightForWidth(int width) const
{
    const int cols = columnsFor(width);
    const double inner = std::max(1, width - 2 * kNativeEmojiPadX);
    const double tile = (inner - kGap * (cols - 1)) / cols;
    const int rows = int((_emojis.size() + cols - 1) / cols);
    if (rows == 0)
        return 2 * kNativeEmojiPadY;
    return int(std::ceil(2 * kNativeEmojiPadY + rows * tile + (rows - 1) * kGap));
}

QSize NativeEmojiGrid::sizeHint() const
{
    const int w = 390;
    return {w, heightForWidth(w)};
}

void NativeEmojiGrid::paintEvent(QPaintEvent*)
{
    const AppTokens& tokens = currentTokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(nativeEmojiFont(28));
    for (int i = 0; i < _emojis.size(); ++i) {
        const QRectF tile = tileRect(i);
        if (i == _pressed || i == _hover) {
            p.setPen(Qt::NoPen);
            p.setBrush(tokens.ink(i == _pressed ? 10 : 5));
            p.drawRoundedRect(tile, 8, 8);
        }
        p.setPen(tokens.colors.label);
        p.drawText(tile, Qt::AlignCenter, shownAt(i));
    }
}

void NativeEmojiGrid::mouseMoveEvent(QMouseEvent* event)
{
    const int index = indexAt(event->position());
    setCursor(index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (index != _hover) {
        _hover = index;
        update();
    }
}

void NativeEmojiGrid::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        _pressed = indexAt(event->position());
        update();
    }
}

void NativeEmojiGrid::mouseReleaseEvent(QMouseEvent* event)
{
    const int pressed = std::exchange(_pressed, -1);
    update();
    if (event->button() == Qt::LeftButton && pressed >= 0 && indexAt(event->position()) == pressed) {
        const QString base = _emojis.at(pressed);
        const QString shown = shownAt(pressed);
        Q_EMIT pickedBase(base);
        Q_EMIT picked(shown);
    }
}

void NativeEmojiGrid::leaveEvent(QEvent*)
{
    _hover = -1;
    update();
}

NativeEmojiSheet::NativeEmojiSheet(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("nativeEmojiSheet"));
    const AppTokens& tokens = currentTokens();
    auto* column = new QVBoxLayout(this);
    // The adaptive panel it opens in draws the grab handle when it is a sheet.
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const QString buttonStyle = QStringLiteral("QToolButton { border: none; border-radius: 8px; }"
                                               "QToolButton:hover { background: %1; }"
                                               "QToolButton:checked { background: %2; }")
                                    .arg(tokens.ink(5).name(QColor::HexArgb), tokens.ink(12).name(QColor::HexArgb));

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(kNativeEmojiPadX, 4, kNativeEmojiPadX, 4);
    searchRow->setSpacing(2);
    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("emojiSearch"));
    _search->setPlaceholderText(QStringLiteral("Search emoji"));
    _search->setClearButtonEnabled(true);
    _search->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: none; border-radius: 10px;"
                                          " padding: 6px 10px; }")
                               .arg(tokens.ink(8).name(QColor::HexArgb), tokens.colors.label.name(QColor::HexArgb)));
    searchRow->addWidget(_search, 1);
    searchRow->addSpacing(6);
    _tones = new QButtonGroup(this);
    _tones->setExclusive(true);
    for (int tone = 0; tone < kEmojiSkinToneCount; ++tone) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("emojiSkinTone%1").arg(tone));
        button->setText(nativeEmojiToneSample(tone));
        button->setToolTip(tone == 0 ? QStringLiteral("Default skin tone") : QStringLiteral("Skin tone %1").arg(tone));
        button->setAccessibleName(button->toolTip());
        button->setCheckable(true);
        button->setFont(nativeEmojiFont(18));
        button->setFixedSize(30, 30);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(buttonStyle);
        _tones->addButton(button, tone);
        searchRow->addWidget(button);
    }
    column->addLayout(searchRow);

    _categoryBar = new QWidget(this);
    _categoryBar->setObjectName(QStringLiteral("emojiCategories"));
    auto* bar = new QHBoxLayout(_categoryBar);
    bar->setContentsMargins(kNativeEmojiPadX - 4, 0, kNativeEmojiPadX - 4, 2);
    bar->setSpacing(2);
    _categories = new QButtonGroup(this);
    _categories->setExclusive(true);
    int id = 0;
    for (const NativeEmojiCategory& category : kNativeEmojiCategories) {
        auto* button = new QToolButton(_categoryBar);
        const QString key = QString::fromLatin1(category.key);
        button->setObjectName(QStringLiteral("emojiCategory-") + key);
        button->setProperty("emojiCategory", key);
        button->setText(QString::fromUtf16(category.icon));
        button->setToolTip(QString::fromLatin1(category.label));
        button->setAccessibleName(button->toolTip());
        button->setCheckable(true);
        button->setFont(nativeEmojiFont(18));
        button->setFixedSize(36, 32);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(buttonStyle);
        _categories->addButton(button, id++);
        bar->addWidget(button);
    }
    bar->addStretch(1);
    column->addWidget(_categoryBar);

    _nothing = new QLabel(QStringLiteral("No emoji found"), this);
    _nothing->setObjectName(QStringLiteral("emojiNothingFound"));
    _nothing->setAlignment(Qt::AlignCenter);
    _nothing->setStyleSheet(QStringLiteral("color: %1; padding: 16px;").arg(tokens.ink(50).name(QColor::HexArgb)));
    _nothing->hide();
    column->addWidget(_nothing);

    _grid = new NativeEmojiGrid;
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _scroll->setWidget(_grid);
    _grid->setAutoFillBackground(false);
    column->addWidget(_scroll, 1);

    const std::optional<qint64> storedTone = Preferences::instance().getInt(kNativeEmojiToneKey);
    const int tone = int(std::clamp<qint64>(storedTone.value_or(0), 0, kEmojiSkinToneCount - 1));
    _grid->setSkinTone(tone);
    _tones->button(tone)->setChecked(true);
    const bool anyRecent = !recentEmojis().isEmpty();
    categoryButton(QStringLiteral("recent"))->setVisible(anyRecent);
    setCategory(anyRecent ? QStringLiteral("recent") : QStringLiteral("smileys"));

    connect(_grid, &NativeEmojiGrid::pickedBase, this, [this](const QString& base) { remember(base); });
    connect(_grid, &NativeEmojiGrid::picked, this, &NativeEmojiSheet::picked);
    connect(_search, &QLineEdit::textChanged, this, [this] { showList(); });
    connect(_categories, &QButtonGroup::idClicked, this, [this](int index) {
        if (index >= 0 && index < int(std::size(kNativeEmojiCategories)))
            setCategory(QString::fromLatin1(kNativeEmojiCategories[index].key));
    });
    connect(_tones, &QButtonGroup::idClicked, this, [this](int chosen) { setSkinTone(chosen); });
}

QStringList NativeEmojiSheet::categoryKeys()
{
    QStringList keys;
    for (const NativeEmojiCategory& category : kNativeEmojiCategories)
        keys.append(QString::fromLatin1(category.key));
    return keys;
}

QStringList NativeEmojiSheet::categoryEmojis(const QString& key)
{
    if (key == QLatin1String("recent"))
        return recentEmojis();
    const QStringList& all = nativeSheetEmojis();
    for (const NativeEmojiCategory& category : kNativeEmojiCategories) {
        if (key == QLatin1String(category.key) && category.last >= category.first)
            return all.mid(category.first, category.last - category.first + 1);
    }
    return {};
}

QToolButton* NativeEmojiSheet::categoryButton(const QString& key) const
{
    const QStringList keys = categoryKeys();
    const qsizetype at = keys.indexOf(key);
    return at < 0 ? nullptr : static_cast<QToolButton*>(_categories->button(int(at)));
}

void NativeEmojiSheet::setCategory(const QString& key)
{
    QToolButton* button = categoryButton(key);
    if (!button)
        return;
    _category = key;
    button->setChecked(true);
    if (!_search->text().isEmpty()) {
        // Choosing a category leaves the search.
        _search->clear();
        return;
    }
    showList();
}

void NativeEmojiSheet::setSkinTone(int tone)
{
    tone = std::clamp(tone, 0, kEmojiSkinToneCount - 1);
    _grid->setSkinTone(tone);
    if (QAbstractButton* button = _tones->button(tone))
        button->setChecked(true);
    Preferences::instance().setInt(kNativeEmojiToneKey, tone);
}

QStringList NativeEmojiSheet::recentEmojis()
{
    QStringList recents = Preferences::instance().getStringList(kNativeEmojiRecentKey).value_or(QStringList());
    recents.removeAll(QString());
    return recents.mid(0, kRecentCap);
}

void NativeEmojiSheet::remember(const QString& base)
{
    Preferences::instance().setStringList(kNativeEmojiRecentKey, recordRecentEmoji(recentEmojis(), base, kRecentCap));
}

void NativeEmojiSheet::showList()
{
    const QString query = _search->text();
    const QStringList list = query.trimmed().isEmpty() ? categoryEmojis(_category) : searchEmojis(nativeSheetEmojis(), query);
    _grid->setEmojis(list);
    _nothing->setVisible(list.isEmpty());
    _scroll->verticalScrollBar()->setValue(0);
    // The scroll content changed its height.
    QCoreApplication::postEvent(_grid, new QEvent(QEvent::LayoutRequest));
}

void NativeEmojiSheet::setSheetHeight(int height)
{
    _sheetHeight = std::max(0, height);
    updateGeometry();
}

QSize NativeEmojiSheet::sizeHint() const
{
    const QSize natural = QWidget::sizeHint();
    if (_sheetHeight > 0)
        return {natural.width(), _sheetHeight};
    return natural;
}

bool NativeEmojiSheet::hasHeightForWidth() const
{
    return _sheetHeight <= 0 && QWidget::hasHeightForWidth();
}

void NativeEmojiSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    constexpr double radius = 20;
    QPainterPath path;
    path.moveTo(r.left(), r.bottom());
    path.lineTo(r.left(), r.top() + radius);
    path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
    path.lineTo(r.right() - radius, r.top());
    path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    p.fillPath(path, currentTokens().colors.popover);
}

QCoro::Task<std::optional<QString>> NativeEmojiSheet::show(QWidget* context, int sheetHeight)
{
    auto* sheet = new NativeEmojiSheet;
    // A fixed height, so the picker does not grow with the list: 42 % of the window unless the caller asks otherwise.
    const QWidget* window = context ? context->window() : nullptr;
    sheet->setSheetHeight(sheetHeight > 0 ? sheetHeight
                                          : int(std::lround((window ? window->height() : 600) * kNativeEmojiSheetFraction)));
    // A sheet on narrow windows, a dialog on desktop-wide ones.
    auto* panel = new AdaptivePanel(nullptr, sheet, {}, kNativeEmojiDialogWidth, 0, false, true);
    panel->setObjectName(QStringLiteral("nativeEmojiPanel"));
    PanelRouteOptions options;
    options.title = QStringLiteral("Emoji");
    QPointer<PanelRoute> route = PanelRoute::open(context, panel, options);
    if (!route)
        co_return std::nullopt;
    QObject::connect(sheet, &NativeEmojiSheet::picked, route, [route](const QString& emoji) {
        if (route && !route->isFinished())
            route->close(emoji);
    });
    QCoro::Task<std::optional<std::any>> waiting = route->result();
    const std::optional<std::any> value = co_await waiting;
    if (!value || !value->has_value())
        co_return std::nullopt;
    if (const QString* emoji = std::any_cast<QString>(&*value))
        co_return *emoji;
    co_return std::nullopt;
}

} // namespace tolvik

#include "screens/settings/connectors/connectors_list.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/keyed_list.h"
#include "widgets/connectors/connector_card.h"
#include "widgets/display/connector_icon.h"
#include "widgets/settings/settings_text.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_foundations.h"
#include "widgets/ui/controls/app_tag.h"
#include "widgets/ui/text/glyph_label.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvik {

namespace {

constexpr char32_t kConnectorsListConnectedGlyph = 0xE07C; // check-circle
const QLatin1String kConnectorsListTilePrefix("tile:");
const QLatin1String kConnectorsListHeaderKey("header");
const QLatin1String kConnectorsListNoticeKey("notice");
const QLatin1String kConnectorsListEmptyKey("empty");
const QLatin1String kConnectorsListTailKey("tail");

QColor connectorsListSecondary(const AppTokens& tokens)
{
    return tokens.color(ColorRole::TextSecondary);
}

SettingsText* connectorsListCaption(const QString& text, SettingsText::ColorFn color, QWidget* parent)
{
    return new SettingsText(text, SettingsText::Role::caption, std::move(color), parent);
}

// A row of the list: its content centred in the page's column.
class ConnectorsListSlot final : public QWidget
{
public:
    ConnectorsListSlot(QWidget* content, int maxWidth, QMargins margins, QWidget* parent)
        : QWidget(parent), content(content)
    {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(margins);
        line->setSpacing(0);
        content->setParent(this);
        content->setMaximumWidth(maxWidth);
        // Full width below the column's width, centred above it: only the content stretches.
        line->addStretch(0);
        line->addWidget(content, 1);
        line->addStretch(0);
    }

    QWidget* content;
};

// The card's first row on wide windows: the columns' captions.
class ConnectorsListHeader final : public QWidget
{
public:
    explicit ConnectorsListHeader(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("connectors-header"));
        auto* header = new QHBoxLayout(this);
        header->setContentsMargins(16 + 32 + 12, 8, 16, 8);
        header->setSpacing(12);
        header->addWidget(connectorsListCaption(QStringLiteral("Connector"), connectorsListSecondary, this), 5);
        header->addWidget(connectorsListCaption(QStringLiteral("Type"), connectorsListSecondary, this), 3);
        SettingsText* status = connectorsListCaption(QStringLiteral("Status"), connectorsListSecondary, this);
        status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        header->addWidget(status, 2);
    }

    bool alone = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintConnectorCardSlice(painter, QRectF(rect()), true, alone);
    }
};

// What stands above the rows when the catalog could not be read: the list is not the store's.
class ConnectorsListNotice final : public QWidget
{
public:
    explicit ConnectorsListNotice(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("connectors-notice"));
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(16, 12, 16, 12);
        line->setSpacing(12);
        text = new SettingsText(QString(), SettingsText::Role::caption, connectorsListSecondary, this);
        text->setWordWrap(true);
        line->addWidget(text, 1);
        retry = new AppButton(QStringLiteral("Retry"), this);
        retry->setObjectName(QStringLiteral("connectors-retry"));
        retry->setVariant(AppButtonVariant::outline);
        retry->setSize(AppButtonSize::sm);
        line->addWidget(retry, 0, Qt::AlignVCenter);
    }

    void bind(ConnectorsList::Notice notice)
    {
        text->setText(notice == ConnectorsList::Notice::offline
                          ? QStringLiteral("You're offline. The marketplace's tools show once this computer is back online.")
                          : QStringLiteral("The marketplace's tools couldn't be loaded."));
    }

    SettingsText* text;
    AppButton* retry;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintConnectorCardSlice(painter, QRectF(rect()), true, true);
    }
};

ConnectorRowTile* connectorsListTileOf(QWidget* row)
{
    auto* slot = dynamic_cast<ConnectorsListSlot*>(row);
    return slot ? dynamic_cast<ConnectorRowTile*>(slot->content) : nullptr;
}

} // namespace

// ---- the status cell ----

ConnectorStatusCell::ConnectorStatusCell(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("connector-status"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->addStretch(1);
    _button = new AppButton(QStringLiteral("Connect"), this);
    _button->setSize(AppButtonSize::sm);
    connect(_button, &AppInteraction::tapped, this, [this] {
        if (!_busy)
            Q_EMIT connectRequested();
    });
    line->addWidget(_button);
    _caption = connectorsListCaption(QString(), connectorsListSecondary, this);
    line->addWidget(_caption);
    _mark = new GlyphLabel(kConnectorsListConnectedGlyph, 16, [] { return currentTokens().colors.success; }, this);
    _mark->setAccessibleName(QStringLiteral("Connected"));
    line->addWidget(_mark);
}

AppButton* ConnectorStatusCell::button() const
{
    return _kind == Kind::reconnect || _kind == Kind::connect ? _button : nullptr;
}

void ConnectorStatusCell::bind(const ConnectorRow& row, bool busy)
{
    _busy = busy;
    if (row.needsAttention)
        _kind = row.action ? Kind::reconnect : Kind::needsAttention;
    else if (row.connected)
        _kind = Kind::connected;
    else
        _kind = row.action ? Kind::connect : Kind::soon;
    const bool withButton = _kind == Kind::reconnect || _kind == Kind::connect;
    if (withButton) {
        _button->setLabel(_kind == Kind::reconnect ? QStringLiteral("Reconnect") : QStringLiteral("Connect"));
        _button->setVariant(_kind == Kind::reconnect ? AppButtonVariant::primary : AppButtonVariant::outline);
        _button->setLoading(busy);
    }
    _button->setVisible(withButton);
    _caption->setVisible(_kind == Kind::needsAttention || _kind == Kind::soon);
    if (_kind == Kind::needsAttention) {
        _caption->setText(QStringLiteral("Needs attention"));
        _caption->setColorFn([](const AppTokens& tokens) { return tokens.colors.warning; });
    } else if (_kind == Kind::soon) {
        _caption->setText(QStringLiteral("Soon"));
        _caption->setColorFn(connectorsListSecondary);
    }
    _mark->setVisible(_kind == Kind::connected);
}

// ---- one row ----

ConnectorRowTile::ConnectorRowTile(bool narrow, QWidget* parent) : AppInteraction(parent), _narrow(narrow)
{
    setTouchTarget(false);
    setFillWidth(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _line = new QHBoxLayout(this);
    _line->setContentsMargins(16, 10, 16, 10);
    _line->setSpacing(12);
    _iconSlot = new QWidget(this);
    _iconSlot->setFixedSize(32, 32);
    auto* iconLine = new QHBoxLayout(_iconSlot);
    iconLine->setContentsMargins(0, 0, 0, 0);
    _line->addWidget(_iconSlot, 0, Qt::AlignVCenter);

    auto* texts = new QWidget(this);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* titleLine = new QHBoxLayout;
    titleLine->setContentsMargins(0, 0, 0, 0);
    titleLine->setSpacing(6);
    _title = new ConnectorTextLine(QString(), [] { return AppleTypography::role(500, 14).toFont(); }, {}, texts);
    _title->setObjectName(QStringLiteral("connector-title"));
    // The title takes its own width (cut when there is less), so the alpha tag follows the name.
    _title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    titleLine->addWidget(_title);
    _alpha = new AlphaTag(true, texts);
    titleLine->addWidget(_alpha);
    titleLine->addStretch(1);
    column->addLayout(titleLine);
    _subtitle = new ConnectorTextLine(QString(), [] { return AppleTypography::captionStyle().toFont(); },
                                      connectorsListSecondary, texts);
    _subtitle->setObjectName(QStringLiteral("connector-subtitle"));
    column->addWidget(_subtitle);

    _typeLine = new QWidget(this);
    _typeLine->setObjectName(QStringLiteral("connector-type"));
    _typeLayout = new QHBoxLayout(_typeLine);
    _typeLayout->setContentsMargins(0, 0, 0, 0);
    _typeLayout->setSpacing(6);
    _surface = new SettingsText(QString(), SettingsText::Role::caption, connectorsListSecondary, _typeLine);
    _surface->setFont(AppleTypography::role(400, 12).toFont());
    _typeLayout->addWidget(_surface);
    _typeLayout->addStretch(1);

    _status = new ConnectorStatusCell(this);
    connect(_status, &ConnectorStatusCell::connectRequested, this, &ConnectorRowTile::connectRequested);
    connect(this, &AppInteraction::tapped, this, &ConnectorRowTile::openRequested);
    if (_narrow) {
        column->addWidget(_typeLine);
        _line->addWidget(texts, 1);
        _line->addWidget(_status, 0, Qt::AlignVCenter);
    } else {
        _line->addWidget(texts, 5);
        _line->addWidget(_typeLine, 3);
        _line->addWidget(_status, 2);
    }
}

QWidget* ConnectorRowTile::titleLine() const
{
    return _title;
}

QWidget* ConnectorRowTile::subtitleLine() const
{
    return _subtitle;
}

QWidget* ConnectorRowTile::icon() const
{
    return _icon;
}

void ConnectorRowTile::bind(const ConnectorRow& row, bool busy, bool first, bool last)
{
    const bool lookChanged = !_icon || _row.visual != row.visual || _row.origin != row.origin;
    _row = row;
    _first = first;
    _last = last;
    setObjectName(QStringLiteral("connector-row-") + row.id);
    setAccessibleName(row.name);
    if (lookChanged) {
        // A recycled row takes the icon and the pill of its new key; the old ones go once the bind is done.
        if (_icon) {
            _icon->hide();
            _icon->deleteLater();
        }
        _icon = new ConnectorIcon(row.visual, 32, std::nullopt, _iconSlot);
        _iconSlot->layout()->addWidget(_icon);
        _icon->show();
        if (_pill) {
            _pill->hide();
            _pill->deleteLater();
        }
        const AppTokens& tokens = currentTokens();
        TagPillOptions pill;
        pill.compact = true;
        if (row.origin == ConnectorOrigin::custom)
            _pill = TagPill::tinted(tokens.color(ColorRole::Accent), QStringLiteral("Custom"), pill, _typeLine);
        else
            _pill = new TagPill(QStringLiteral("Included"), tokens.ink(60), tokens.ink(8), std::nullopt, pill, _typeLine);
        _typeLayout->insertWidget(1, _pill);
        _pill->show();
    }
    _title->setText(row.name);
    _alpha->setVisible(row.isAlpha);
    // An empty subtitle keeps its line, so every row of the list is as tall as the others.
    _subtitle->setText(row.subtitle);
    _surface->setText(row.surface);
    _status->bind(row, busy);
    update();
}

QSize ConnectorRowTile::contentSize() const
{
    return layout()->sizeHint();
}

QSize ConnectorRowTile::minimumSizeHint() const
{
    return layout()->minimumSize();
}

void ConnectorRowTile::paintContent(QPainter& painter, const QRectF&, const AppInteractionState& state)
{
    const AppTokens& tokens = currentTokens();
    const QRectF box(rect());
    paintConnectorCardSlice(painter, box, _first, _last);
    if (state.hovered || state.pressed)
        painter.fillRect(box.adjusted(1, _first ? 1 : 1, -1, _last ? -1 : 0), tokens.ink(state.pressed ? 5 : 3));
    if (state.focused) {
        const double inset = 1;
        paintFocusRing(painter, box.adjusted(inset, inset, -inset, -inset),
                       _first || _last ? tokens.spacing.cardBorderRadius : 4, tokens, focusProgress());
    }
}

void ConnectorRowTile::keyPressEvent(QKeyEvent* event)
{
    if (event->modifiers() == Qt::NoModifier && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        event->accept();
        Q_EMIT stepRequested(event->key() == Qt::Key_Down ? 1 : -1);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        Q_EMIT leaveRequested();
        return;
    }
    AppInteraction::keyPressEvent(event);
}

// ---- the list ----

class ConnectorsList::Rows final : public KeyedListDelegate
{
public:
    explicit Rows(ConnectorsList& owner) : _owner(owner) {}

    QString rowKind(const QString& key) const override
    {
        if (key.startsWith(kConnectorsListTilePrefix))
            return key.mid(0, kConnectorsListTilePrefix.size() + 1);
        return key;
    }

    QWidget* createRow(const QString& kind, QWidget* parent) override
    {
        const int width = _owner._maxWidth;
        if (kind.startsWith(kConnectorsListTilePrefix)) {
            auto* tile = new ConnectorRowTile(kind.endsWith(QLatin1Char('n')));
            ConnectorsList* owner = &_owner;
            QObject::connect(tile, &ConnectorRowTile::openRequested, owner,
                             [owner, tile] { Q_EMIT owner->openRequested(tile->row()); });
            QObject::connect(tile, &ConnectorRowTile::connectRequested, owner,
                             [owner, tile] { Q_EMIT owner->connectRequested(tile->row()); });
            QObject::connect(tile, &ConnectorRowTile::stepRequested, owner, [owner, tile](int step) {
                owner->step(owner->keyOf(tile->row()), step);
            });
            QObject::connect(tile, &ConnectorRowTile::leaveRequested, owner, [owner] { Q_EMIT owner->leftRows(); });
            return new ConnectorsListSlot(tile, width, QMargins(16, 0, 16, 0), parent);
        }
        if (kind == kConnectorsListHeaderKey)
            return new ConnectorsListSlot(new ConnectorsListHeader, width, QMargins(16, 0, 16, 0), parent);
        if (kind == kConnectorsListNoticeKey) {
            auto* notice = new ConnectorsListNotice;
            ConnectorsList* owner = &_owner;
            QObject::connect(notice->retry, &AppInteraction::tapped, owner, [owner] { Q_EMIT owner->retryRequested(); });
            return new ConnectorsListSlot(notice, width, QMargins(16, 0, 16, 12), parent);
        }
        if (kind == kConnectorsListEmptyKey) {
            auto* empty = new SettingsText(QString(), SettingsText::Role::body, connectorsListSecondary);
            empty->setObjectName(QStringLiteral("connectors-empty"));
            empty->setAlignment(Qt::AlignCenter);
            empty->setWordWrap(true);
            empty->setContentsMargins(0, 24, 0, 24);
            return new ConnectorsListSlot(empty, width, QMargins(16, 0, 16, 0), parent);
        }
        auto* tail = new QWidget;
        tail->setObjectName(QStringLiteral("connectors-tail"));
        auto* column = new QVBoxLayout(tail);
        column->setContentsMargins(0, 0, 0, 0);
        return new ConnectorsListSlot(tail, width, QMargins(16, 16, 16, 0), parent);
    }

    void bindRow(QWidget* row, const QString& key) override
    {
        auto* slot = static_cast<ConnectorsListSlot*>(row);
        const Inputs& in = _owner._in;
        if (ConnectorRowTile* tile = connectorsListTileOf(row)) {
            const int at = _owner.rowIndexOfKey(key);
            if (at < 0)
                return;
            const ConnectorRow& shown = in.rows[at];
            tile->bind(shown, in.busy && in.busy(shown), at == 0 && in.narrow, at == in.rows.size() - 1);
        } else if (key == kConnectorsListHeaderKey) {
            static_cast<ConnectorsListHeader*>(slot->content)->alone = in.rows.isEmpty();
        } else if (key == kConnectorsListNoticeKey) {
            static_cast<ConnectorsListNotice*>(slot->content)->bind(in.notice);
        } else if (key == kConnectorsListEmptyKey) {
            static_cast<SettingsText*>(slot->content)->setText(in.emptyText);
        } else if (key == kConnectorsListTailKey) {
            QLayout* column = slot->content->layout();
            if (!_owner._tail)
                return;
            if (_owner._tail->parentWidget() != slot->content)
                column->addWidget(_owner._tail);
            _owner._tail->show();
        }
    }

    int measureRow(QWidget* row, const QString& key, int width) const override
    {
        // A row's height is its layout's, whatever the width: one line each, cut with an ellipsis.
        if (connectorsListTileOf(row) || key == kConnectorsListHeaderKey)
            return row->sizeHint().height();
        return KeyedListDelegate::measureRow(row, key, width);
    }

    int estimateHeight(const QString& key, int) const override
    {
        if (key.startsWith(kConnectorsListTilePrefix))
            return _owner._in.narrow ? 76 : 58;
        return key == kConnectorsListHeaderKey ? 34 : 72;
    }

private:
    ConnectorsList& _owner;
};

ConnectorsList::ConnectorsList(int maxWidth, QWidget* parent) : QWidget(parent), _maxWidth(maxWidth)
{
    setObjectName(QStringLiteral("connectors-list"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _list = new KeyedList(this);
    _list->setObjectName(QStringLiteral("connectors-rows"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setDelegate(std::make_unique<Rows>(*this));
    column->addWidget(_list);
    // A row the keyboard reaches comes into view; Tab walks the rows in the list's order, not the
    // order their recycled widgets were made in.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now || !_list->viewport()->isAncestorOf(now))
            return;
        for (QWidget* at = now; at && at != _list->viewport(); at = at->parentWidget()) {
            const QString key = _list->keyForRow(at);
            if (!key.isEmpty()) {
                _list->scrollToKey(key);
                break;
            }
        }
    });
    connect(_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        QTimer::singleShot(0, this, [this] { chainTabOrder(); });
    });
}

ConnectorsList::~ConnectorsList() = default;

QString ConnectorsList::keyOf(const ConnectorRow& row) const
{
    return kConnectorsListTilePrefix + (_in.narrow ? QStringLiteral("n:") : QStringLiteral("w:")) + row.id;
}

int ConnectorsList::rowIndexOfKey(const QString& key) const
{
    return _rowAt.value(key, -1);
}

void ConnectorsList::setInputs(Inputs inputs)
{
    _in = std::move(inputs);
    _rowAt.clear();
    QStringList keys;
    if (_in.notice != Notice::none)
        keys << kConnectorsListNoticeKey;
    if (_in.rows.isEmpty()) {
        // Under the notice the empty list is not the store's answer: no text says it is.
        if (_in.notice == Notice::none)
            keys << kConnectorsListEmptyKey;
    } else {
        if (!_in.narrow)
            keys << kConnectorsListHeaderKey;
        for (int i = 0; i < _in.rows.size(); ++i) {
            const QString key = keyOf(_in.rows[i]);
            if (!_rowAt.contains(key)) {
                _rowAt.insert(key, i);
                keys << key;
            }
        }
    }
    if (_tail)
        keys << kConnectorsListTailKey;
    _list->setKeys(keys);
    _list->keysChanged(_list->liveKeys());
    chainTabOrder();
}

void ConnectorsList::setTail(QWidget* tail)
{
    if (_tail == tail)
        return;
    if (_tail)
        _tail->hide();
    _tail = tail;
    setInputs(_in);
}

void ConnectorsList::setEndPadding(int pixels)
{
    _list->setEndPadding(pixels);
}

QList<ConnectorRowTile*> ConnectorsList::tiles() const
{
    QList<ConnectorRowTile*> shown;
    for (const QString& key : _list->liveKeys())
        if (ConnectorRowTile* tile = connectorsListTileOf(_list->rowForKey(key)))
            shown.append(tile);
    return shown;
}

ConnectorRowTile* ConnectorsList::tileFor(const QString& rowId) const
{
    for (int i = 0; i < _in.rows.size(); ++i)
        if (_in.rows[i].id == rowId)
            return connectorsListTileOf(_list->rowForKey(keyOf(_in.rows[i])));
    return nullptr;
}

QWidget* ConnectorsList::headerRow() const
{
    auto* slot = dynamic_cast<ConnectorsListSlot*>(_list->rowForKey(kConnectorsListHeaderKey));
    return slot ? slot->content : nullptr;
}

QWidget* ConnectorsList::noticeRow() const
{
    auto* slot = dynamic_cast<ConnectorsListSlot*>(_list->rowForKey(kConnectorsListNoticeKey));
    return slot ? slot->content : nullptr;
}

bool ConnectorsList::focusRow(int index)
{
    if (index < 0 || index >= _in.rows.size())
        return false;
    const QString key = keyOf(_in.rows[index]);
    _list->scrollToKey(key);
    ConnectorRowTile* tile = connectorsListTileOf(_list->rowForKey(key));
    if (!tile)
        return false;
    tile->setFocus(Qt::TabFocusReason);
    return true;
}

void ConnectorsList::step(const QString& fromKey, int step)
{
    const int at = rowIndexOfKey(fromKey);
    if (at < 0)
        return;
    if (at + step < 0) {
        Q_EMIT leftRows();
        return;
    }
    focusRow(std::min<int>(at + step, int(_in.rows.size()) - 1));
}

void ConnectorsList::chainTabOrder()
{
    QList<QWidget*> stops;
    for (const QString& key : _list->liveKeys()) {
        QWidget* row = _list->rowForKey(key);
        if (ConnectorRowTile* tile = connectorsListTileOf(row)) {
            stops << tile;
            if (AppButton* button = tile->statusCell()->button())
                stops << button;
        } else if (key == kConnectorsListNoticeKey) {
            stops << static_cast<ConnectorsListNotice*>(static_cast<ConnectorsListSlot*>(row)->content)->retry;
        }
    }
    for (int i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

} // namespace tolvik

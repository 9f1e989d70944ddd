#include "screens/meetings/library_meetings_view.h"

#include "core/theme/app_tokens.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "models/library/library_tree_data.h"
#include "providers/library/library_tree_notifier.h"
#include "providers/state/listen.h"
#include "providers/state/state_container.h"
#include "screens/documents/open_library_document.h"
#include "utils/async/spawn.h"
#include "widgets/common/keyed_list.h"
#include "widgets/ui/controls/app_button.h"
#include "widgets/ui/controls/app_glyph.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvik {
namespace {

constexpr int kMeetingRowHeight = 40;
constexpr char32_t kMeetingRowGlyph = 0xE0CC; // file-text

class MeetingRow : public QWidget
{
public:
    explicit MeetingRow(QWidget* parent) : QWidget(parent)
    {
        setFixedHeight(kMeetingRowHeight);
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override { return {240, kMeetingRowHeight}; }
    void bind(QString title, std::function<void()> onOpen)
    {
        _title = std::move(title);
        _onOpen = std::move(onOpen);
        setCursor(_onOpen ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const AppTokens& tokens = currentTokens();
        if (underMouse() && _onOpen)
            painter.fillRect(rect(), tokens.ink(5));
        paintAppGlyph(painter, QRectF(16, 0, 20, height()), kMeetingRowGlyph, 16, tokens.ink(60));
        const QFont font = AppleTypography::bodySmStyle().toFont();
        painter.setFont(font);
        painter.setPen(tokens.ink(90));
        const QRect text(48, 0, std::max(0, width() - 64), height());
        painter.drawText(text, Qt::AlignVCenter, QFontMetrics(font).elidedText(_title, Qt::ElideRight, text.width()));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onOpen)
            _onOpen();
    }

private:
    QString _title;
    std::function<void()> _onOpen;
};

} // namespace

QList<QWidget*> libraryMeetingsHeaderActions(StateContainer&, bool)
{
    return {};
}

class LibraryMeetingsView::Rows final : public KeyedListDelegate
{
public:
    explicit Rows(LibraryMeetingsView& view) : _view(view) {}
    QWidget* createRow(const QString&, QWidget* parent) override { return new MeetingRow(parent); }
    void bindRow(QWidget* row, const QString& key) override
    {
        const qsizetype at = _view._ids.indexOf(key);
        if (at < 0)
            return;
        std::function<void()> open;
        if (_view._pages.contains(key)) {
            QPointer<LibraryMeetingsView> view(&_view);
            open = [view, key] {
                if (view && view->_state)
                    spawn(openLibraryDocument(QPointer<QWidget>(view.data()), *view->_state, key),
                          "open a meeting's page");
            };
        }
        static_cast<MeetingRow*>(row)->bind(_view._titles.value(at), std::move(open));
    }
    int estimateHeight(const QString&, int) const override { return kMeetingRowHeight; }
    int measureRow(QWidget*, const QString&, int) const override { return kMeetingRowHeight; }

private:
    LibraryMeetingsView& _view;
};

LibraryMeetingsView::LibraryMeetingsView(StateContainer& state, QWidget* parent) : QWidget(parent), _state(&state)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    _notice = new QLabel;
    _notice->setAlignment(Qt::AlignCenter);
    _notice->setWordWrap(true);
    _notice->setFont(AppleTypography::captionStyle().toFont());
    QPalette muted = _notice->palette();
    muted.setColor(QPalette::WindowText, currentTokens().ink(60));
    _notice->setPalette(muted);
    column->addWidget(_notice);
    _retry = new AppButton(QStringLiteral("Retry"));
    _retry->setVariant(AppButtonVariant::outline);
    _retry->setSize(AppButtonSize::sm);
    connect(_retry, &AppInteraction::tapped, this, [this] {
        if (_state)
            spawn(_state->read(libraryTreeProvider).loadLevel(library_keys::meetingsLevelKey()), "reload the meetings");
    });
    column->addWidget(_retry, 0, Qt::AlignHCenter);
    _list = new KeyedList;
    _list->setFrameShape(QFrame::NoFrame);
    _list->setDelegate(std::make_unique<Rows>(*this));
    column->addWidget(_list, 1);

    auto& tree = state.read(libraryTreeProvider);
    listen(tree, this, [this](const LibraryTreeData&) { render(); });
    if (!tree.state().levels.contains(library_keys::meetingsLevelKey()))
        spawn(tree.loadLevel(library_keys::meetingsLevelKey()), "load the meetings");
    render();
}

LibraryMeetingsView::~LibraryMeetingsView() = default;

QString LibraryMeetingsView::noticeText() const
{
    return _notice->isHidden() ? QString() : _notice->text();
}

void LibraryMeetingsView::render()
{
    if (!_state)
        return;
    const TreeLevel* level = _state->read(libraryTreeProvider).state().levels.find(library_keys::meetingsLevelKey());
    _ids.clear();
    _titles.clear();
    _pages.clear();
    if (level)
        for (const LibraryNodeRef& node : level->items) {
            if (node.isNull())
                continue;
            _ids << node.id();
            _titles << (node.title().isEmpty() ? QStringLiteral("Untitled") : node.title());
            if (node.isDocument())
                _pages << node.id();
        }
    _list->setKeys(_ids);
    _list->keysChanged(_ids);
    _list->setVisible(!_ids.isEmpty());
    const bool failed = level && level->failed;
    _retry->setVisible(failed && _ids.isEmpty());
    if (!_ids.isEmpty())
        _notice->hide();
    else {
        _notice->setText(!level || level->loading ? QStringLiteral("Loading…")
                         : failed                 ? QStringLiteral("Couldn't load the meetings.")
                                                  : QStringLiteral("No meetings yet"));
        _notice->show();
    }
}

} // namespace tolvik

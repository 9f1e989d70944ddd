#include "widgets/document_editor/document_viewer_avatars.h"

#include "core/colors/domain_colors.h"
#include "core/theme/apple_typography.h"
#include "core/theme/theme_controller.h"
#include "widgets/common/discard_layout_items.h"
#include "widgets/people/person_avatar.h"
#include "widgets/ui/text/themed_label.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace tolvik {

namespace {

constexpr int kViewerBox = 24;
constexpr int kViewerRing = 2;
constexpr int kViewerDot = 8;

// One viewer: the avatar with a ring and a dot in the person's colour.
class ViewerAvatar final : public QWidget
{
public:
    ViewerAvatar(const DocumentViewer& viewer, QWidget* parent) : QWidget(parent), _viewer(viewer)
    {
        setObjectName(QStringLiteral("document-viewer-") + viewer.userId);
        setFixedSize(kViewerBox + 2, kViewerBox + 2);
        setCursor(Qt::PointingHandCursor);
        setToolTip(viewer.displayName);
        setAccessibleName(viewer.displayName);
        PersonAvatarConfig config;
        config.name = viewer.displayName;
        config.id = viewer.userId;
        config.size = PersonAvatarSize::md;
        config.diameter = kViewerBox;
        auto* avatar = new PersonAvatar(std::move(config), this);
        avatar->setGeometry(0, 0, kViewerBox, kViewerBox);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* ring = new Ring(viewer.userId, this);
        ring->setGeometry(rect());
    }
    const DocumentViewer& viewer() const { return _viewer; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            if (auto* row = qobject_cast<DocumentViewerAvatars*>(parentWidget() ? parentWidget()->parentWidget() : nullptr))
                Q_EMIT row->viewerTapped(_viewer.userId);
    }

private:
    class Ring final : public QWidget
    {
    public:
        Ring(QString userId, QWidget* parent) : QWidget(parent), _userId(std::move(userId))
        {
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }

    protected:
        void paintEvent(QPaintEvent*) override
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            const QColor colour = collaboratorColor(_userId);
            painter.setPen(QPen(colour, kViewerRing));
            painter.setBrush(Qt::NoBrush);
            const qreal half = kViewerRing / 2.0;
            painter.drawEllipse(QRectF(half, half, kViewerBox - kViewerRing, kViewerBox - kViewerRing));
            // The dot at the bottom right, 2 points out, bordered in the surface colour.
            const QRectF dot(kViewerBox - kViewerDot + 2, kViewerBox - kViewerDot + 2, kViewerDot - 1, kViewerDot - 1);
            painter.setPen(QPen(currentTokens().color(ColorRole::Surface), 1.5));
            painter.setBrush(colour);
            painter.drawEllipse(dot);
        }

    private:
        QString _userId;
    };

    DocumentViewer _viewer;
};

} // namespace

DocumentViewerAvatars::DocumentViewerAvatars(Join join, QString documentId, bool wide, QWidget* parent)
    : QWidget(parent), _join(std::move(join)), _documentId(std::move(documentId)), _wide(wide)
{
    setObjectName(QStringLiteral("document-viewer-avatars"));
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(6, 0, 6, 0);
    _row->setSpacing(4);
    rebuild();
    joinDocument();
}

DocumentViewerAvatars::~DocumentViewerAvatars()
{
    leave();
}

void DocumentViewerAvatars::leave()
{
    ++_membership; // reports of the old membership are dropped
    if (auto leaving = std::exchange(_leave, nullptr))
        leaving();
}

void DocumentViewerAvatars::joinDocument()
{
    if (!_join || _documentId.isEmpty())
        return;
    const quint64 membership = ++_membership;
    QPointer<DocumentViewerAvatars> self(this);
    _leave = _join(_documentId, [self, membership](const QList<DocumentViewer>& viewers) {
        if (self && self->_membership == membership)
            self->setViewers(viewers);
    });
}

void DocumentViewerAvatars::setDocumentId(const QString& documentId)
{
    if (documentId == _documentId)
        return;
    leave();
    _documentId = documentId;
    setViewers({});
    joinDocument();
}

void DocumentViewerAvatars::setWide(bool wide)
{
    if (wide == _wide)
        return;
    _wide = wide;
    rebuild();
}

void DocumentViewerAvatars::setViewers(QList<DocumentViewer> viewers)
{
    if (viewers == _viewers)
        return;
    _viewers = std::move(viewers);
    rebuild();
}

QString DocumentViewerAvatars::overflowText() const
{
    return _viewers.size() > kShown ? QStringLiteral("+") + QString::number(_viewers.size() - kShown) : QString();
}

int DocumentViewerAvatars::shownAvatars() const
{
    return int(std::min<qsizetype>(_viewers.size(), kShown));
}

void DocumentViewerAvatars::rebuild()
{
    discardLayoutItems(_row);
    _overflow = nullptr;
    if (_viewers.isEmpty()) {
        setFixedSize(0, 0);
        return;
    }
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    auto* avatars = new QWidget(this);
    auto* line = new QHBoxLayout(avatars);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(_wide ? 2 : 10);
    for (int i = 0; i < shownAvatars(); ++i)
        line->addWidget(new ViewerAvatar(_viewers[i], avatars));
    _row->addWidget(avatars);
    if (const QString more = overflowText(); !more.isEmpty()) {
        _overflow = new ThemedLabel(more, [] { return AppleTypography::captionStyle().toFont(); },
                                    [] { return currentTokens().ink(30); }, this);
        _overflow->setObjectName(QStringLiteral("document-viewers-more"));
        _row->addWidget(_overflow);
    }
    updateGeometry();
}

QSize DocumentViewerAvatars::sizeHint() const
{
    if (_viewers.isEmpty())
        return {0, 0};
    const int shown = shownAvatars();
    int width = 12 + shown * (kViewerBox + 2) + (shown - 1) * (_wide ? 2 : 10);
    if (_overflow)
        width += 4 + _overflow->sizeHint().width();
    return {width, kViewerBox + 2};
}

} // namespace tolvik

#include "galleries/composer/composer_pickers_gallery.h"

#include "core/theme/theme_controller.h"
#include "utils/async/spawn.h"
#include "widgets/chat/composer/desktop_attachment_menu.h"
#include "widgets/chat/actions/entity_picker_dialog.h"
#include "widgets/chat/composer/message_edit_field.h"

#include <QHBoxLayout>
#include <QPainter>

#include <memory>
#include <stdexcept>

namespace tolvik {

namespace {

Entity composerPickersGalleryItem(const char* id, EntityType type, const char* title, const char* searchable = nullptr)
{
    Entity e;
    e.id = QString::fromUtf8(id);
    e.type = type;
    e.title = QString::fromUtf8(title);
    if (searchable)
        e.searchableText = QString::fromUtf8(searchable);
    return e;
}

} // namespace

ComposerPickersGallery::ComposerPickersGallery(Shows shows, QWidget* parent) : GalleryBackdrop(parent)
{
    resize(720, 640);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(40, 40, 40, 0);
    if (shows == Shows::attachMenu) {
        DesktopAttachmentMenuActions actions;
        for (std::function<void()>* action : {&actions.taskMention, &actions.documentMention, &actions.event,
                                              &actions.poll, &actions.file, &actions.photos, &actions.camera,
                                              &actions.voice, &actions.screenRecording})
            *action = [] {};
        auto* menu = new DesktopAttachmentMenu(actions, this);
        // Shown in place instead of as a pop-up, so the screenshot holds it.
        menu->setWindowFlags(Qt::Widget);
        row->addWidget(menu, 0, Qt::AlignLeft | Qt::AlignTop);
        row->addStretch(1);
        return;
    }
    if (shows == Shows::editField) {
        MessageEditField::Inputs inputs;
        inputs.initialText = QStringLiteral("Can @[user:u-ann:Ann Lee] look at @[task:t1:Ship the release] before Friday?");
        inputs.roomId = QStringLiteral("gallery-room");
        auto* edit = new MessageEditField(inputs, this);
        edit->setFixedWidth(460);
        row->addWidget(edit, 0, Qt::AlignLeft | Qt::AlignTop);
        row->addStretch(1);
        return;
    }
    const QList<Entity> items{
        composerPickersGalleryItem("t1", EntityType::task, "Ship the release",
                                   "Cut the build, run the checks and post the notes to the team channel before Friday's "
                                   "review, then tag the commit."),
        composerPickersGalleryItem("s1", EntityType::subtask, "Write the release notes"),
        composerPickersGalleryItem("d1", EntityType::document, "Q3 roadmap", "Goals, bets and the hiring plan"),
        composerPickersGalleryItem("p1", EntityType::paragraph, "Launch checklist"),
    };
    // Opened as the composer opens it, over the page.
    const bool failing = shows == Shows::entityPickerFailed;
    _openPicker = [this, items, failing] {
        if (!failing) {
            spawn(EntityPickerDialog::show(this, QStringLiteral("gallery-room"), {}, items), "gallery entity picker");
            return;
        }
        // The first load succeeds, the next fails: the list stays with the failure above it.
        auto loads = std::make_shared<int>(0);
        auto loader = [items, loads](QString, QList<EntityType>) -> QCoro::Task<QList<Entity>> {
            if ((*loads)++ > 0)
                throw std::runtime_error("offline");
            co_return items;
        };
        spawn(EntityPickerDialog::show(this, QStringLiteral("gallery-room"), {EntityType::task}, {}, loader),
              "gallery entity picker");
        if (auto* picker = findChild<EntityPickerDialog*>())
            picker->reload();
    };
    hostOverlays();
}

void ComposerPickersGallery::afterShown()
{
    if (!_openPicker)
        return;
    auto open = std::move(_openPicker);
    _openPicker = nullptr;
    open();
}

void ComposerPickersGallery::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), currentTokens().color(ColorRole::Background));
}

} // namespace tolvik

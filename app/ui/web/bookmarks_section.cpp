/*
 * Draws the user's bookmarks as a row of equal cells under a header and lets the user open, delete
 * and add them. The row is not updated in place: rebuild empties it and makes it anew from the
 * model's list when the model or the language changes and when edit mode is switched. Opening,
 * deleting and adding go to the model, and the row follows through the model's changed signal. As
 * cells are short-lived, their callbacks hold a guarded pointer to the section and the index of
 * their bookmark instead of the bookmark itself.
 */
#include "bookmarks_section.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "bookmarks_model.h"
#include "core/guarded_scope.h"
#include "core/i18n/locale_model.h"
#include "ui/shell/dialogs/confirm_dialog.h"
#include "ui/shell/skin/icon_font.h"
#include "ui/shell/skin/skin.h"
#include "ui/shell/skin/theme.h"
#include "ui/shell/widgets/kit_helpers.h"
#include "ui/shell/widgets/small_views.h"
#include "ui/shell/widgets/icon_engine.h"

namespace mirrow::app {
namespace {

constexpr int kHeaderTextPx = 14;
constexpr int kBadgePx = 18;
constexpr char32_t kEditIcon = 0xE21A;
constexpr QRgb kBadgeRed = 0xFFE53935;

// A missing key, or a value that is not a string, gives an empty string, so an incomplete entry
// still gets its tile.
QString bookmarkText(const QJsonObject &object, const char *key) { return object.value(QLatin1String(key)).toString(); }

// The small red badge that deletes a bookmark in edit mode.
QPushButton *deleteBadge(QWidget *cell)
{
    auto *badge = new QPushButton(cell);
    badge->setObjectName(QStringLiteral("bookmarkDeleteBadge"));
    badge->setAccessibleName(translate(QStringLiteral("delete"), QStringLiteral("Delete")));
    badge->setFixedSize(kBadgePx, kBadgePx);
    badge->setIcon(glyphIcon(icons::kRemove, Qt::white));
    badge->setIconSize(QSize(kBadgePx - 4, kBadgePx - 4));
    badge->setCursor(Qt::PointingHandCursor);
    // The radius is half the side, 9 px for 18, which turns the square button into a circle.
    badge->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: %2px; }")
                             .arg(cssColour(QColor::fromRgba(kBadgeRed)))
                             .arg(kBadgePx / 2));
    return badge;
}

}  // namespace

// Builds what stays for the section's whole life: header, empty row and divider. Their colours are
// read from the skin once, here; texts and cells are left to rebuild. A null model is accepted:
// nothing is loaded then and the cells stay empty.
BookmarksSection::BookmarksSection(BookmarksModel *model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("bookmarksSection"));
    const Skin &skin = Skin::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 6, 10, 0);
    column->setSpacing(6);

    auto *header = new QHBoxLayout;
    m_title = plainLabel(QString(), this);
    m_title->setObjectName(QStringLiteral("bookmarkTitle"));
    QLabel *title = m_title;
    title->setFont(textFont(kHeaderTextPx, true));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(cssColour(skin.textColour())));
    header->addWidget(title, 1);
    m_edit = new QPushButton(this);
    m_edit->setObjectName(QStringLiteral("bookmarkEditButton"));
    m_edit->setFlat(true);
    m_edit->setCursor(Qt::PointingHandCursor);
    m_edit->setIcon(pictureIcon(iconPixmap(kEditIcon, 16, skin.textColour(), 2.0)));
    m_edit->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 2px 4px; }")
                              .arg(cssColour(skin.textColour())));
    connect(m_edit, &QPushButton::clicked, this, [this] { setEditing(!m_editing); });
    header->addWidget(m_edit);
    column->addLayout(header);

    m_row = new QHBoxLayout;
    m_row->setSpacing(0);
    column->addLayout(m_row);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(cssColour(skin.values().secondary)));
    column->addWidget(divider);

    if (m_model) {
        connect(m_model, &BookmarksModel::changed, this, &BookmarksSection::rebuild);
        // Asked for after the connection is made, so a change announced from within this call is
        // not missed.
        m_model->ensureLoaded();
    }
    // The section outlives a change of language: its texts follow it.
    connect(&LocaleModel::instance(), &Listenable::changed, this, &BookmarksSection::rebuild);
    rebuild();
}

void BookmarksSection::setEditing(bool editing)
{
    m_editing = editing;
    rebuild();
}

void BookmarksSection::rebuild()
{
    m_title->setText(translate(QStringLiteral("bookmark_title")));
    // "Save" only ends edit mode. Deletions have gone to the model as each badge was clicked, so
    // nothing is waiting to be stored.
    m_edit->setText(translate(m_editing ? QStringLiteral("save") : QStringLiteral("edit")));
    // takeAt hands over the layout item, which does not own its widget, so both are deleted. The
    // cells go at once, not on the next turn of the event loop, so a signal handler of a widget
    // inside a cell must not get here directly.
    while (QLayoutItem *item = m_row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<QJsonObject> bookmarks = m_model ? m_model->bookmarks() : QList<QJsonObject>();
    const QPointer<BookmarksSection> self(this);
    // The number of cells is fixed, and cells without a bookmark stay as blank widgets. With the
    // equal stretch given below, a single bookmark keeps the width it would have in a full row.
    for (int i = 0; i < BookmarksModel::kShown; ++i) {
        auto *cell = new QWidget;
        cell->setObjectName(QStringLiteral("bookmarkCell"));
        auto *layout = new QVBoxLayout(cell);
        layout->setContentsMargins(0, 4, 0, 0);
        if (i < bookmarks.size()) {
            BookmarkTileConfig config;
            // The title serves as translation key and as fallback, so a title the user typed is
            // shown as it is when no translation has that key.
            config.label = translate(bookmarkText(bookmarks.at(i), "title"), bookmarkText(bookmarks.at(i), "title"));
            config.logo = bookmarkText(bookmarks.at(i), "logo");
            // No null check is needed here: without a model the list is empty and this branch is
            // not reached.
            config.loading = m_model->isLoading(i);
            // Edit mode is checked when the tap comes, not when the tile is built.
            config.onTap = [self, i] {
                if (self && !self->m_editing && self->m_model)
                    self->m_model->open(i);
            };
            layout->addWidget(new BookmarkTile(config, cell), 0, Qt::AlignHCenter);
            if (m_editing) {
                QPushButton *badge = deleteBadge(cell);
                badge->move(cell->sizeHint().width() / 2 + 14, 0);
                // The removal is queued because it can make the model signal a change, and rebuild
                // would then delete this badge while its click is still being handled. The index
                // is the one the cell was built with.
                connect(badge, &QPushButton::clicked, this, [self, i] {
                    if (self && self->m_model)
                        QMetaObject::invokeMethod(self->m_model, [model = self->m_model, i] { model->remove(i); }, Qt::QueuedConnection);
                });
                badge->raise();
            }
        } else if (i == bookmarks.size() && m_model && m_model->canAdd()) {
            // The add tile takes the first free cell: with two bookmarks it is the cell at index
            // 2, and the ones after it stay blank.
            BookmarkTileConfig config;
            config.icon = icons::kAdd;
            config.label = translate(QStringLiteral("bookmark_popup_add"));
            config.onTap = [self] {
                if (self && !self->m_editing)
                    self->showAddBookmarkPopup();
            };
            auto *tile = new BookmarkTile(config, cell);
            tile->setObjectName(QStringLiteral("bookmarkAddTile"));
            layout->addWidget(tile, 0, Qt::AlignHCenter);
        }
        m_row->addWidget(cell, 1);
    }
}

// Shows the dialog and returns at once; the bookmark is added later, by the coroutine at the end.
// The address must hold more than spaces, while the name may be left empty.
void BookmarksSection::showAddBookmarkPopup()
{
    const Skin &skin = Skin::current();
    auto *nameLabel = plainLabel(translate(QStringLiteral("bookmark_popup_name")));
    auto *name = new QLineEdit;
    name->setObjectName(QStringLiteral("bookmarkNameField"));
    name->setPlaceholderText(translate(QStringLiteral("placeholder_bookmark_name")));
    setKitRole(name, "textField");
    auto *urlLabel = plainLabel(translate(QStringLiteral("bookmark_popup_url")) + QStringLiteral("  ") +
                                translate(QStringLiteral("required")));
    urlLabel->setObjectName(QStringLiteral("bookmarkUrlLabel"));
    auto *url = new QLineEdit;
    url->setObjectName(QStringLiteral("bookmarkUrlField"));
    setKitRole(url, "textField");
    for (QLabel *label : {nameLabel, urlLabel})
        label->setStyleSheet(QStringLiteral("color: black;"));
    // The dialog is looked for at each change by walking up the parents, because the field has no
    // parent yet when this is connected.
    connect(url, &QLineEdit::textChanged, urlLabel, [urlLabel, url](const QString &text) {
        const bool missing = text.trimmed().isEmpty();
        urlLabel->setText(translate(QStringLiteral("bookmark_popup_url")) +
                          (missing ? QStringLiteral("  ") + translate(QStringLiteral("required")) : QString()));
        // The confirm button is grey while the address is missing.
        for (QWidget *up = url->parentWidget(); up; up = up->parentWidget())
            if (auto *dialog = qobject_cast<ConfirmDialog *>(up)) {
                dialog->confirmButton()->setEnabled(!missing);
                break;
            }
    });
    ConfirmDialogConfig config;
    config.title = translate(QStringLiteral("bookmark_popup_title"));
    config.content = {nameLabel, name, urlLabel, url};
    config.confirmLabel = translate(QStringLiteral("bookmark_popup_add"));
    config.confirmColor = skin.accent();
    config.showCancel = true;
    // The same test as for the button's state, made on the field's text at the moment the dialog
    // asks.
    config.confirmGuard = [url] { return !url->text().trimmed().isEmpty(); };
    // The typed texts, kept as they change: the fields go with the dialog.
    auto typed = std::make_shared<std::pair<QString, QString>>();
    // The pair is shared by both handlers and the coroutine, so it lives on after the fields that
    // filled it are gone.
    connect(name, &QLineEdit::textChanged, name, [typed](const QString &text) { typed->first = text.trimmed(); });
    connect(url, &QLineEdit::textChanged, url, [typed](const QString &text) { typed->second = text.trimmed(); });
    AsyncResult<QVariant> result = showConfirmDialog(this, config);
    // An untouched field sends no textChanged, so the button is disabled once by hand. This has to
    // follow showConfirmDialog: before it the field is not inside a dialog.
    for (QWidget *up = url->parentWidget(); up; up = up->parentWidget())
        if (auto *dialog = qobject_cast<ConfirmDialog *>(up)) {
            dialog->confirmButton()->setEnabled(false);
            break;
        }
    // A coroutine lambda without captures: its parameters are copied into the coroutine's frame,
    // while captures would die with the temporary lambda at the first suspension. The model is
    // passed as a guarded pointer since it may go while the dialog is open.
    detach([](QPointer<BookmarksModel> model, AsyncResult<QVariant> shown,
              std::shared_ptr<std::pair<QString, QString>> texts) -> QCoro::Task<> {
        const QVariant answer = co_await shown;
        if (model && answer == QVariant(true) && !texts->second.isEmpty())
            model->add(texts->first, texts->second);
    }(m_model, result, typed));
}

}  // namespace mirrow::app

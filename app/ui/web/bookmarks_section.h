#pragma once

#include <QPointer>
#include <QWidget>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;

namespace mirrow::app {

class BookmarksModel;

// A row of five cells of the user's bookmarks (BookmarkTile: logo, or a spinner while it loads, and name),
// the add tile while there are fewer than five, a header with the title and the edit / save control, and a
// thin divider. A tap opens the bookmark; in edit mode tiles carry a delete badge instead and the add tile
// is inert. Every section shows the one shared model, so what one adds or removes the others show at once.
class BookmarksSection : public QWidget {
    Q_OBJECT
public:
    explicit BookmarksSection(BookmarksModel *model, QWidget *parent = nullptr);

    bool editing() const { return m_editing; }
    void setEditing(bool editing);
    // The add popup; adds the bookmark when it is confirmed.
    void showAddBookmarkPopup();

private:
    void rebuild();

    QPointer<BookmarksModel> m_model;
    bool m_editing = false;
    QPushButton *m_edit = nullptr;
    QLabel *m_title = nullptr;
    QHBoxLayout *m_row = nullptr;
};

}  // namespace mirrow::app

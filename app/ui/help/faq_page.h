#pragma once

#include <QRect>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace mirrow::app {

class HtmlContentView;

// The FAQ page's route parameters: the question to open ("title"), and whether every question containing
// that text opens ("contain").
struct FaqPageArgs {
    std::optional<QString> title;
    bool contain = false;

    static FaqPageArgs fromRouteParameters(const QVariantMap &parameters);
};

// The FAQ of one language with every item's "expanded" flag set by the opening rule: the item whose title
// equals `title` in any letter case, or with `contain` every item whose title contains it; all others
// cleared (every one without a title).
QVariantMap withFaqMatches(QVariantMap categories, const FaqPageArgs &args);

// One question: its title as a header, with a line above it, that opens and closes it, and, open, its answer
// (the app content, else the body) and a button for each titled link. A closed question is one painted
// widget: the answer and its buttons are made only once it opens, so a long FAQ opens with its titles only.
class FaqTile : public QWidget {
    Q_OBJECT
public:
    FaqTile(const QVariantMap &item, std::function<void(bool expanded)> onToggled, QWidget *parent = nullptr);

    bool expanded() const { return m_expanded; }
    const QString &title() const { return m_title; }
    // Where a tap opens or closes the question.
    QRect headerRect() const;
    HtmlContentView *answer() const { return m_answer; }
    QList<QPushButton *> linkButtons() const { return m_links; }
    void setExpanded(bool expanded);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(0, headerHeight()); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildAnswer();
    int headerHeight() const;
    void toggle();

    QVariantMap m_item;
    QString m_title;
    std::function<void(bool)> m_onToggled;
    QWidget *m_body = nullptr;
    HtmlContentView *m_answer = nullptr;
    QList<QPushButton *> m_links;
    bool m_expanded = false;
};

// The page of the route "faq": the questions of the current language by category, loaded when due.
class FaqPage : public QWidget {
    Q_OBJECT
public:
    explicit FaqPage(FaqPageArgs args, QWidget *parent = nullptr);

    bool loading() const { return m_loading; }
    QList<FaqTile *> tiles() const;
    QPushButton *moreButton() const { return m_more; }
    QPushButton *refreshButton() const { return m_refresh; }
    // The empty state's button: the FAQ fetched again, whatever its age.
    QCoro::Task<> refreshForced();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> load();
    QCoro::Task<> checkMoreLink();
    // The first line: progress, the more link, the empty state.
    void rebuildStatus();
    // The categories and their questions.
    void rebuildList();
    QVariantMap categories() const;
    void storeExpanded(const QString &category, int index, bool expanded);

    FaqPageArgs m_args;
    bool m_started = false;
    bool m_loading = false;
    bool m_moreOpens = false;
    QScrollArea *m_area = nullptr;
    QVBoxLayout *m_status = nullptr;
    QVBoxLayout *m_column = nullptr;
    QStringList m_builtKeys;
    QPointer<QWidget> m_list;
    QPushButton *m_more = nullptr;
    QPushButton *m_refresh = nullptr;
};

}  // namespace mirrow::app

#pragma once

#include <QList>
#include <QWidget>
#include <optional>

#include "ui/shell/skin/page_background.h"

class QFrame;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVariantAnimation;

namespace mirrow::app {

struct PageFrameConfig {
    // The page content (required); the widgets here become the frame's.
    QWidget *body = nullptr;
    // Replaces the built app bar.
    QWidget *appBar = nullptr;
    // The built bar's title; else `titleText`; else the install source's icon.
    QWidget *titleView = nullptr;
    // The title view stands in the middle of the bar (the product's logo always does).
    bool centreTitle = false;
    QString titleText;
    // The page's own actions, after the host icons.
    QList<QWidget *> actions;
    QWidget *leading = nullptr;
    // -1: the leading view's own width.
    int leadingWidth = -1;
    std::optional<PageBackground> background;
    // A back control when the page can go back.
    bool implyLeading = true;
    bool hideAppBar = false;
};

// The scaffold of most pages: the skin's page background, a transparent 50 px app bar with the title, the
// API-host icons (a warning while no host is confirmed, a host test while the host in use is not a known
// one) and the page's actions, a thin line under the bar once the body is scrolled, and a body where a tap
// outside every control ends text editing.
class PageFrame : public QWidget {
    Q_OBJECT
public:
    explicit PageFrame(PageFrameConfig config, QWidget *parent = nullptr);
    ~PageFrame() override;

    QWidget *body() const { return m_body; }
    QWidget *appBar() const { return m_appBar; }
    // The body is scrolled away from its top (the last vertical scroll decides).
    bool scrolled() const { return m_scrolled; }
    // Looks at the host registry again and shows or hides the host icons (done whenever the page shows).
    void refreshHostIcons();
    // Follows the vertical scrolling of scroll views added to the body after the frame was built.
    void watchScrolling();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildAppBar(PageFrameConfig &config);
    void reacquireHost(bool keepApp);
    void setScrolled(bool scrolled);

    PageBackground m_background;
    QWidget *m_body;
    QWidget *m_appBar = nullptr;
    // The logo placed in the middle of the bar rather than in its row.
    QWidget *m_centredTitle = nullptr;
    QToolButton *m_hostWarning = nullptr;
    QToolButton *m_hostTest = nullptr;
    QToolButton *m_back = nullptr;
    QWidget *m_line = nullptr;
    QVariantAnimation *m_lineFade = nullptr;
    bool m_scrolled = false;
    bool m_implyLeading = true;
};

}  // namespace mirrow::app

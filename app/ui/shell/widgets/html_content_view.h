#pragma once

#include <QTextBrowser>
#include <memory>

class QTextDocument;

namespace mirrow::app {

// The app's one view of deliberate HTML (Qt's rich-text subset; no scripts). Everything else the app
// draws of the service's or a user's text is plain text.
//
// It reads nothing from outside the program: its resource loader answers only the app's own resources
// ("qrc:/…", ":/…") and refuses every other address, file:, relative paths, data: and http(s) included,
// so a fragment's images and style sheets can never make the UI thread open a local file (a FIFO there
// would stall it for good) or wait on the network. A link tap goes only to the app's launcher of outside
// links (http, https, mailto); nothing opens inside the app from HTML, and "#anchor" scrolls within.
//
// It lays out as a word-wrapped label would: as tall as its text at the width it is given, without scroll
// bars of its own, and the wheel scrolls whatever holds it.
class HtmlContentView : public QTextBrowser {
    Q_OBJECT
public:
    explicit HtmlContentView(QWidget *parent = nullptr);
    explicit HtmlContentView(const QString &html, QWidget *parent = nullptr);
    ~HtmlContentView() override;

    // The fragment's lines run along `alignment` unless the fragment says otherwise.
    void setAlignment(Qt::Alignment alignment);
    // When set, the view asks no more width than its longest line needs.
    void setFitContentWidth(bool fit);
    bool fitContentWidth() const { return m_fitContentWidth; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // What the resource loader answers for `name`: always a value, so that Qt never falls back to its own
    // loading, which reads a missing answer's address as a local file. A refused picture (and one of the
    // program's that does not decode) is a blank pixel, since Qt also loads the source of an empty picture
    // as a file; a refused style sheet or page is an empty text.
    static QVariant resourceFor(int type, const QUrl &name);
    // Whether `name` is one of the program's own resources, the only addresses a fragment may load.
    static bool isOwnResource(const QUrl &name);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void onContentsChanged();
    QTextDocument &measuring() const;

    bool m_fitContentWidth = false;
    mutable std::unique_ptr<QTextDocument> m_measure;  // a copy laid out at asked widths; none when stale
};

// A text of the service as it is meant to show: a fragment of HTML (one that containsHtml finds) in an
// HtmlContentView, any other text as it is written in a word-wrapped plain label; lines along `alignment`.
QWidget *serverTextView(const QString &text, Qt::Alignment alignment, QWidget *parent = nullptr);

}  // namespace mirrow::app

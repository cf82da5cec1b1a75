#pragma once

#include <QHash>
#include <QSet>
#include <QTextBrowser>
#include <memory>
#include <optional>

#include "html_content_view_style.h"

class QTextDocument;

namespace mirrow::app {

// The app's one view of deliberate HTML (Qt's rich-text subset; no scripts). Everything else the app
// draws of the service's or a user's text is plain text.
//
// A fragment is drawn with the app's sheet (htmlSheetCss of buildHtmlStyleSheet: the skin's text colour,
// the theme's links and alerts, the caller's overrides). Its pictures are https pictures (not .svg) fetched
// through the network image cache, a ring standing in their place meanwhile, and inline "data:image/…"
// pictures of at most 1 MiB. Nothing else is read: its resource loader answers only these and the app's
// own resources ("qrc:/…", ":/…") and refuses every other address, file:, relative paths and http
// included, so a fragment's images and style sheets can never make the UI thread open a local file (a FIFO
// there would stall it for good) or wait on the network. A link tap goes only to the app's launcher of
// outside links (http, https, mailto), the app's identifiers filled only into links of the service's own
// hosts; nothing opens inside the app from HTML, and "#anchor" scrolls within.
//
// It lays out as a word-wrapped label would: as tall as its text at the width it is given, without scroll
// bars of its own, and the wheel scrolls whatever holds it.
class HtmlContentView : public QTextBrowser {
    Q_OBJECT
public:
    // An inline picture's largest decoded size.
    static constexpr qsizetype kMaxInlinePictureBytes = 1024 * 1024;

    explicit HtmlContentView(QWidget *parent = nullptr);
    explicit HtmlContentView(const QString &html, QWidget *parent = nullptr);
    HtmlContentView(const QString &html, std::optional<HtmlStyleSheet> styles, bool fitContentWidth,
                    QWidget *parent = nullptr);
    ~HtmlContentView() override;

    // Shows `html` with the app's sheet and the caller's `styles`; setHtml keeps the styles given last.
    void setFragment(const QString &html, std::optional<HtmlStyleSheet> styles = std::nullopt);
    void setHtml(const QString &html) { setFragment(html, m_styles); }
    const QString &fragment() const { return m_fragment; }
    // The sheet the fragment is drawn with.
    HtmlStyleSheet styleSheet() const;

    // The fragment's lines run along `alignment` unless the fragment says otherwise.
    void setAlignment(Qt::Alignment alignment);
    // Room between the view's edges and its text, in the view's background.
    void setInsets(const QMargins &insets);
    // When set, the view asks no more width than its longest line needs.
    void setFitContentWidth(bool fit);
    bool fitContentWidth() const { return m_fitContentWidth; }
    // The width its size hint asks, margins included, for a container that knows the width it gives the view
    // (a dialog's paragraph): the hint then lays the text out at no width but that one, not unwrapped to find
    // its longest line. 0, the default: its longest line's, at most about a label's.
    void setPreferredWidth(int width);
    // For a container that scrolls the view once it is taller than `height` (a dialog's paragraph, which its
    // body scrolls once the dialog's room is too short for it): what the container decides from the view's height
    // (whether it scrolls) needs it exactly only up to `height`, and past it only the scroll range needs the rest,
    // which can follow the first frame. A height up to `height` is then answered exactly; past it, first as some
    // height over `height` and at most the whole text's, the text laid out only down to about there (Qt lays a
    // text out lazily, from its top), and the whole height once the view has painted at that width: it then lays
    // out the rest and asks its container for the height again. 0, the default: the whole height at once, the
    // text laid out in full.
    void setExactUpTo(int height);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // What the resource loader answers for `name`: always a value, so that Qt never falls back to its own
    // loading, which reads a missing answer's address as a local file. A refused picture (and one of the
    // program's that does not decode) is a blank pixel, since Qt also loads the source of an empty picture
    // as a file; a refused style sheet or page is an empty text.
    static QVariant resourceFor(int type, const QUrl &name);
    // Whether `name` is one of the program's own resources, the only local addresses a fragment may load.
    static bool isOwnResource(const QUrl &name);
    // Whether a fragment's picture of address `name` is fetched through the image cache: https, a host,
    // and a path that does not end in ".svg".
    static bool isNetworkPicture(const QUrl &name);
    // The picture of an inline "data:image/…" address; none for any other address, one that does not
    // decode, or one larger than kMaxInlinePictureBytes.
    static std::optional<QImage> inlinePicture(const QUrl &name);

    // Pictures still being fetched (tests, benchmarks).
    qsizetype picturesPending() const { return m_fetching.size(); }

signals:
    // A fetched picture took its place in the text.
    void pictureArrived(const QUrl &name);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void onContentsChanged();
    void applyFragment();
    // Measures in full the height at the width the view shows at, when only a part of it is known.
    void settleShownHeight();
    QVariant networkPicture(const QUrl &name);
    void pictureFetched(const QUrl &name, const QImage &image);
    // A text height measured at one width: the whole text's, or one it was laid out past and no more.
    struct Measure {
        int height = 0;
        bool whole = true;
    };
    // The height of the text laid out `textWidth` wide, and its width unwrapped: each laid out once per
    // content and width. With `enough` over 0, a height past `enough` is one the text was laid out past
    // (whole or not), and it is laid out only as far as needed to know it.
    int documentHeight(int textWidth, int enough = 0) const;
    int idealWidth() const;
    // The document to lay out `textWidth` wide: the view's own where it shows at that width or does not show
    // yet, else a copy, so that what shows keeps its layout.
    QTextDocument &measuring(qreal textWidth) const;
    QTextDocument &measuringCopy() const;
    // Lays `doc` out `textWidth` wide, in full or, with `enough` over 0, until it is known to be taller than
    // `enough`; none when it is the view's own and the view took it back to another width meanwhile.
    std::optional<Measure> layOut(QTextDocument &doc, qreal textWidth, int enough = 0) const;

    QString m_fragment;
    std::optional<HtmlStyleSheet> m_styles;
    QSet<QString> m_fetching;
    bool m_fitContentWidth = false;
    int m_preferredWidth = 0;
    int m_exactUpTo = 0;
    bool m_settlePosted = false;
    QMargins m_insets;
    mutable std::unique_ptr<QTextDocument> m_measure;  // a copy laid out at asked widths; none when stale
    mutable QHash<int, Measure> m_heights;             // by text width, for the content as it stands
    mutable std::optional<int> m_idealWidth;
    // The text width the view's own document was last laid out at, from its top (in full, or as far as asked),
    // for the content as it stands.
    mutable std::optional<qreal> m_ownLaidOutWidth;
};

// A text of the service as it is meant to show: a fragment of HTML (one that containsHtml finds) in an
// HtmlContentView, any other text as it is written in a word-wrapped plain label; lines along `alignment`.
// `styles` are the fragment's ("body": the label's own text style, so that both forms look alike).
QWidget *serverTextView(const QString &text, Qt::Alignment alignment, QWidget *parent = nullptr,
                        std::optional<HtmlStyleSheet> styles = std::nullopt);

// Whether `link` is an https address of one of the service's own hosts, the only links that get the
// app's identifiers filled in.
bool isServiceHostLink(const QString &link);

}  // namespace mirrow::app

// What the service's HTML looks like: the app's sheet (the skin's text colour, the theme's alerts, the
// caller's overrides) as Qt draws it, the pictures a fragment may load, and how it looks in both skins.
#include "kit_fixture.h"

#include <QBuffer>
#include <QSslCertificate>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QVBoxLayout>

#include <httplib.h>

#include "api/tls/app_tls.h"
#include "config_endpoints.h"
#include "fake_media.h"
#include "fake_service.h"
#include "support/fifo_trap.h"
#include "ui/shell/widgets/html_content_view.h"
#include "ui/shell/widgets/html_content_view_style.h"

namespace mirrow::test {
namespace {

using app::HtmlContentView;
using app::HtmlStyle;
using app::HtmlStyleSheet;

// Where a text of the fragment ended up: its character and block formats, and its table cell when it sits in one.
struct Placed {
    bool found = false;
    QTextCharFormat character;
    QTextBlockFormat block;
    // Both stay empty when the text sits outside a table, so a caller must test them before
    // dereferencing.
    std::optional<QTextTableCellFormat> cell;
    std::optional<QTextTableFormat> table;
};

// Looks up the first occurrence of the text and reads the formats there, so each text passed in
// should be unique in its fragment. When nothing matches, found stays false and the formats keep
// their defaults, which a later comparison would see as ordinary values.
Placed place(const QTextDocument &document, const QString &text)
{
    Placed out;
    const QTextCursor at = document.find(text);
    if (at.isNull())
        return out;
    out.found = true;
    // QTextCursor takes only a non-const document. The cast is needed for that alone, as the
    // cursor here moves and reads but never edits.
    QTextCursor cursor(const_cast<QTextDocument *>(&document));
    // charFormat() describes the character before the cursor, so the position goes one past the
    // start of the match. For a match at 12 the cursor stands at 13 and reads the match's first
    // character, not whatever precedes it.
    cursor.setPosition(at.selectionStart() + 1);
    out.character = cursor.charFormat();
    out.block = cursor.blockFormat();
    if (QTextTable *table = cursor.currentTable()) {
        out.cell = table->cellAt(cursor).format().toTableCellFormat();
        out.table = table->format();
    }
    return out;
}

// Counts only tables directly under the root frame; one nested inside a cell is not seen. A div
// with padding or a border is laid out as such a table, so this tells whether an alert got its
// box.
int tableCount(const QTextDocument &document)
{
    int count = 0;
    for (QTextFrame *frame : document.rootFrame()->childFrames())
        count += qobject_cast<QTextTable *>(frame) ? 1 : 0;
    return count;
}

// A format without an explicit pixel size has no such property, and the empty variant converts to
// 0. A heading left unstyled therefore reads as 0, not as the inherited size.
qreal pixelSizeOf(const QTextCharFormat &format) { return format.property(QTextFormat::FontPixelSize).toReal(); }

class HtmlContentStyleTest : public ::testing::TestWithParam<SkinCase> {};

TEST_P(HtmlContentStyleTest, TheSheetShowsAsThePartsOfTheAppExpect)
{
    KitWindow window(QString::fromLatin1(GetParam().appId));
    const app::HtmlTheme theme = app::HtmlTheme::current();
    HtmlStyle size20;
    size20.fontSizePx = 20;
    HtmlStyle plainAlert;  // a caller's ".alert" that sets nothing
    struct Case {
        const char *name;
        const char *html;
        // No value means the caller passes no overrides at all, which leaves the view with the
        // built-in sheet.
        std::optional<HtmlStyleSheet> styles;
        std::function<void(const QTextDocument &)> check;
    };
    // The checks capture theme by reference and run inside this function, so it must stay alive
    // until the loop below ends.
    const Case cases[] = {
        {"without styles: the skin's text colour, line height 1.38, no body margin, em headings",
         "<p>plain words</p><h1>big words</h1><a href=\"https://127.0.0.1/x\">link words</a>", std::nullopt,
         [&](const QTextDocument &doc) {
             const Placed text = place(doc, QStringLiteral("plain words"));
             ASSERT_TRUE(text.found);
             EXPECT_EQ(text.character.foreground().color(), theme.bodyText);
             EXPECT_EQ(text.block.lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
             // With ProportionalHeight the number is a percentage, so a line height of 1.38 is
             // stored as 138.
             EXPECT_EQ(text.block.lineHeight(), 138);
             EXPECT_EQ(doc.rootFrame()->frameFormat().toFrameFormat().margin(), 0);
             // QFontInfo reports the size really in use in pixels, while QFont::pixelSize() is -1
             // for a font set in points. With a base of 16 the heading should come to 1.375 * 16 =
             // 22, and the tolerance of 1 absorbs rounding.
             const qreal base = QFontInfo(QApplication::font()).pixelSize();
             EXPECT_NEAR(pixelSizeOf(place(doc, QStringLiteral("big words")).character), 1.375 * base, 1);
             EXPECT_EQ(place(doc, QStringLiteral("link words")).character.foreground().color(), theme.primary);
         }},
        {"a body with only a font size keeps the skin's colour and the line height", "<p>sized words</p>",
         HtmlStyleSheet{{QStringLiteral("body"), size20}},
         [&](const QTextDocument &doc) {
             const Placed text = place(doc, QStringLiteral("sized words"));
             EXPECT_EQ(pixelSizeOf(text.character), 20);
             EXPECT_EQ(text.character.foreground().color(), theme.bodyText);
             EXPECT_EQ(text.block.lineHeight(), 138);
         }},
        {"a caller's .alert replaces the built-in one whole", "<div class=\"alert\">alert words</div>",
         HtmlStyleSheet{{QStringLiteral(".alert"), plainAlert}},
         [&](const QTextDocument &doc) {
             // If the empty override were merged with the built-in .alert instead of replacing it,
             // the old padding or border would survive and the div would still become a table.
             EXPECT_EQ(tableCount(doc), 0) << "no box: no padding or border";
             const Placed text = place(doc, QStringLiteral("alert words"));
             EXPECT_EQ(text.character.foreground().color(), theme.bodyText);
             EXPECT_EQ(text.block.background().style(), Qt::NoBrush);
         }},
        {"alert alert-success: the padding and margin of .alert, the colours of .alert-success",
         "<div class=\"alert alert-success\">good words</div><p>after</p>", std::nullopt,
         [&](const QTextDocument &doc) {
             // Two classes on one element must still give a single box. A failed ASSERT leaves
             // only this lambda, so the remaining cases still run.
             ASSERT_EQ(tableCount(doc), 1);
             const Placed text = place(doc, QStringLiteral("good words"));
             // The lines below dereference both optionals, so the check has to stop here when the
             // words are in no table.
             ASSERT_TRUE(text.cell && text.table);
             // fromRgba takes alpha, red, green and blue in that order, so the leading FF is full
             // opacity. Plain QColor(QRgb) would ignore the alpha.
             EXPECT_EQ(text.character.foreground().color(), QColor::fromRgba(0xFF005300));
             EXPECT_EQ(text.cell->background().color(), QColor::fromRgba(0xFFCCE8CC));
             EXPECT_EQ(text.cell->topPadding(), 16);
             EXPECT_EQ(text.cell->leftPadding(), 16);
             EXPECT_EQ(text.cell->bottomPadding(), 16);
             EXPECT_EQ(text.cell->topBorder(), 1);
             EXPECT_EQ(text.cell->topBorderBrush().color(), QColor::fromRgba(0xFFB3DCB3));
             EXPECT_EQ(text.table->bottomMargin(), 16);
             // rawValue is the length's number without its type; a width of 100% holds 100.
             EXPECT_EQ(text.table->width().rawValue(), 100);
         }},
        {"text-align-right text-danger: right-aligned and red", "<p class=\"text-align-right text-danger\">red words</p>",
         std::nullopt,
         [&](const QTextDocument &doc) {
             const Placed text = place(doc, QStringLiteral("red words"));
             // alignment() is a set of flags that may hold others beside the horizontal one, so it
             // is masked instead of compared.
             EXPECT_TRUE(text.block.alignment() & Qt::AlignRight);
             EXPECT_EQ(text.character.foreground().color(), QColor::fromRgba(0xFFDC3545));
         }},
        {"d-none takes no space", "<p>first</p><div class=\"d-none\"><p>hidden <b>words</b></p><div>more</div></div><p>last</p>",
         std::nullopt,
         [&](const QTextDocument &doc) {
             // toPlainText puts a newline between blocks, so this catches an empty block left by
             // the hidden div as well as its words: one leftover block would give two newlines in
             // a row.
             EXPECT_EQ(doc.toPlainText(), QStringLiteral("first\nlast"));
             HtmlContentView without(QStringLiteral("<p>first</p><p>last</p>"));
             // Height depends on where lines wrap, so both documents are laid out at the same
             // width before they are compared. The reference document never contained the hidden
             // div, so any leftover margin would show as a difference.
             without.document()->setTextWidth(300);
             QTextDocument *shown = const_cast<QTextDocument *>(&doc);
             shown->setTextWidth(300);
             EXPECT_EQ(shown->size().height(), without.document()->size().height());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new view for each case keeps one case's sheet from reaching the next.
        HtmlContentView view(QString::fromLatin1(c.html), c.styles, false);
        c.check(*view.document());
    }
}

TEST_P(HtmlContentStyleTest, AFragmentWithTablesAndAlertsInTheSkin)
{
    const QString html = QString::fromStdString(fake::demoNoticeHtml());
    KitWindow window(QString::fromLatin1(GetParam().appId), [html] {
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("page"));
        auto *layout = new QVBoxLayout(page);
        auto *view = new HtmlContentView(html, std::nullopt, false);
        view->setObjectName(QStringLiteral("notice"));
        layout->addWidget(view);
        // The stretch takes the spare height of the page. Without it the layout could give the
        // view more room than its text needs, and the height check below would compare the wrong
        // thing.
        layout->addStretch(1);
        return page;
    });
    // Sizes are only meaningful after the layout has run, so the window settles before the height
    // is read.
    window.settle();
    auto *view = window.find<HtmlContentView>(QStringLiteral("notice"));
    ASSERT_NE(view, nullptr);
    const QString shown = view->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("Tokyo")));
    EXPECT_FALSE(shown.contains(QStringLiteral("hidden text")));
    EXPECT_EQ(view->height(), view->heightForWidth(view->width())) << "the whole fragment shows";
    saveScreenshot(window.host.get(), QStringLiteral("html-fragment-tables-alerts"), QString::fromLatin1(GetParam().skinName));
}

// Runs every TEST_P of this fixture once for each entry of kSkinCases, so a new skin added there
// is covered without further changes here.
INSTANTIATE_TEST_SUITE_P(Skins, HtmlContentStyleTest, ::testing::ValuesIn(kSkinCases), skinCaseName);

// Builds a data: address holding a red PNG of the given size. padTo counts the decoded bytes, not
// the base64 text, which is about a third longer; 0, or anything no larger than the PNG itself,
// adds nothing.
QString pngDataAddress(QSize size, qsizetype padTo = 0)
{
    QImage image(size, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so filling it keeps the encoded bytes the same from
    // run to run.
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Bytes after the picture's end do not spoil it, but count towards its size.
    if (padTo > bytes.size())
        bytes.append(QByteArray(padTo - bytes.size(), '\0'));
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// Qt tries every rule of the sheet on every element, so an entry that can match nothing in the fragment is
// left out; one that may match stays, whatever the case of the fragment's tags or the classes beside it.
TEST(HtmlContentSheetTest, AnEntryIsLeftOutOnlyWhenTheFragmentNamesNothingItMatches)
{
    struct Case {
        const char *selector;
        const char *fragment;
        bool kept;
    };
    // The expectations follow the leading name of each selector. "td.price" stays because td
    // occurs, although no element has the class price; "ul li" goes because ul is absent, although
    // li occurs. A list stays whole if one of its selectors may match.
    const Case cases[] = {
        {"p", "<P>upper-case tag</P>", true},
        {"p", "<pre>a longer tag</pre>", false},
        {".alert", "<div class=\"box alert\">one of two classes</div>", true},
        {".alert", "<div class=\"alert-box\">a longer class</div>", false},
        {"h1, .note", "<span class=\"note\">a later selector of the list</span>", true},
        {"h1, .note", "<span>neither</span>", false},
        {"td.price", "<table><tr><td>1</td></tr></table>", true},
        {"ul li", "<ol><li>another list</li></ol>", false},
        {":link", "<span>no leading name: kept</span>", true},
    };
    for (const Case &c : cases) {
        HtmlStyle style;
        style.colour = QColor(Qt::red);
        const HtmlStyleSheet sheet{{QString::fromLatin1(c.selector), style}};
        const QString fragment = QString::fromLatin1(c.fragment);
        // The fragment goes in by pointer and must outlive the call, hence the named local instead
        // of a temporary.
        const QString css = app::htmlSheetCss(sheet, 14, &fragment);
        // Looking for the selector followed by " {" finds the head of a rule, and for a list it
        // requires the whole list to be printed unchanged.
        EXPECT_EQ(css.contains(QString::fromLatin1(c.selector) + QStringLiteral(" {")), c.kept)
            << c.selector << " over " << c.fragment << ": " << css.toStdString();
    }
}

TEST(HtmlContentPicturesTest, OnlyHttpsPicturesAndSmallInlineOnesAreTaken)
{
    // An address with network false and no inlineSize is expected to be turned down by both
    // routes.
    struct Case {
        QString address;
        bool network;
        std::optional<QSize> inlineSize;
    };
    // The two padded pictures mark the limit: exactly kMaxInlinePictureBytes decoded bytes is
    // still accepted, one more is refused. The mixed-case rows show that neither the scheme nor
    // the .svg ending depends on case.
    const Case cases[] = {
        {QStringLiteral("https://127.0.0.1:9/media/a.png"), true, std::nullopt},
        {QStringLiteral("HTTPS://127.0.0.1:9/media/a.png?x=1"), true, std::nullopt},
        {QStringLiteral("https://127.0.0.1:9/logo.svg"), false, std::nullopt},
        {QStringLiteral("https://127.0.0.1:9/LOGO.SVG"), false, std::nullopt},
        {QStringLiteral("http://127.0.0.1:9/media/a.png"), false, std::nullopt},
        {QStringLiteral("asset:images/logo.png"), false, std::nullopt},
        {QStringLiteral("file:///etc/hostname"), false, std::nullopt},
        {QStringLiteral("/media/a.png"), false, std::nullopt},
        {QStringLiteral("//127.0.0.1/media/a.png"), false, std::nullopt},
        {pngDataAddress(QSize(3, 2)), false, QSize(3, 2)},
        {pngDataAddress(QSize(3, 2), app::HtmlContentView::kMaxInlinePictureBytes), false, QSize(3, 2)},
        {pngDataAddress(QSize(3, 2), app::HtmlContentView::kMaxInlinePictureBytes + 1), false, std::nullopt},
        {QStringLiteral("data:image/svg+xml;base64,PHN2Zz48L3N2Zz4="), false, std::nullopt},
        {QStringLiteral("data:text/plain;base64,aGVsbG8="), false, std::nullopt},
        {QStringLiteral("data:image/png;base64,bm90IGEgcGljdHVyZQ=="), false, std::nullopt},
    };
    for (const Case &c : cases) {
        // The padded addresses are very long, so only their start goes into the trace.
        SCOPED_TRACE(c.address.left(80).toStdString());
        const QUrl url(c.address);
        EXPECT_EQ(HtmlContentView::isNetworkPicture(url), c.network);
        const std::optional<QImage> picture = HtmlContentView::inlinePicture(url);
        EXPECT_EQ(picture.has_value(), c.inlineSize.has_value());
        // EXPECT does not stop the test on a mismatch, so both optionals are tested again before
        // being dereferenced.
        if (picture && c.inlineSize) {
            EXPECT_EQ(picture->size(), *c.inlineSize);
        }
    }

    // In a fragment, a file: picture beside taken ones is never read.
    FifoTrap trap;
    // Without a working pipe the count of 0 below would prove nothing.
    ASSERT_TRUE(trap.made());
    // The pipe appears twice, as a file: address and as a bare path, around a picture that is
    // taken. A single arg() call fills all three places in one pass, so a percent sequence inside
    // an address is not replaced.
    HtmlContentView view(QStringLiteral("<img src=\"%1\"> <img src=\"%2\"> <img src=\"%3\">")
                             .arg(trap.fileUrl(), pngDataAddress(QSize(3, 2)), trap.path()));
    view.resize(300, 100);
    view.show();
    // Pictures are asked for during layout and painting, so the view must be painted before the
    // trap is read.
    view.grab();
    QTest::qWait(5);
    EXPECT_EQ(trap.opened(), 0);
}

// An https picture shows a ring while it loads, then itself inline at its own size; one that does not
// load leaves an empty box. The pictures come from the fake service over TLS.
TEST(HtmlContentPicturesTest, AnHttpsPictureArrivesThroughTheImageCache)
{
    fake::FakeService service;
    fake::addMediaEndpoints(service);
    ASSERT_GT(service.startTls(), 0);
    const auto roots = QSslCertificate::fromData(QByteArray::fromStdString(service.testCaPem()), QSsl::Pem);
    ASSERT_FALSE(roots.isEmpty());
    // The service's certificate is signed by its own test authority, so the root has to be trusted
    // before the view makes its first request; otherwise the TLS handshake would fail and both
    // pictures would come out missing.
    app::AppTls::addTrustedRoot(roots.first());
    const QString base = QString::fromStdString(service.tlsBaseUrl());
    // Unique addresses: the cache keeps what it fetched, also on disk.
    const QString run = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString badge = base + QStringLiteral("/media/badge.bmp?run=") + run;
    const QString missing = base + QStringLiteral("/media/missing.bmp?run=") + run;

    KitWindow window(QStringLiteral("mirrow"), [&] {
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        auto *view = new HtmlContentView(QStringLiteral("<p>before <img src=\"%1\"> middle <img src=\"%2\"> after</p>").arg(badge, missing),
                                         std::nullopt, false);
        view->setObjectName(QStringLiteral("pictures"));
        layout->addWidget(view);
        layout->addStretch(1);
        return page;
    });
    auto *view = window.find<HtmlContentView>(QStringLiteral("pictures"));
    ASSERT_NE(view, nullptr);
    window.settle();
    view->grab();
    // Reads what the document itself holds for the address. A missing resource would give a null
    // image of size 0x0, so the 1x1 expected below shows that a blank picture was really put
    // there.
    const auto pictureSize = [&](const QString &address) {
        return view->document()->resource(QTextDocument::ImageResource, QUrl(address)).value<QImage>().size();
    };
    EXPECT_EQ(view->picturesPending(), 2) << "both load at once";
    // qWaitFor runs the event loop, which lets the replies arrive, and returns as soon as nothing
    // is pending; the 15 seconds are only an upper bound.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->picturesPending() == 0; }, 15000));
    EXPECT_EQ(pictureSize(badge), QSize(48, 48));
    EXPECT_EQ(pictureSize(missing), QSize(1, 1)) << "a picture that did not load leaves nothing visible";
    // Waited for separately, because the new layout may come after the pending count reaches 0. An
    // inline picture 48 pixels high makes its line, and so the view, at least that tall.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->height() >= 48; }, 2000)) << "the line grew to the picture";
    saveScreenshot(window.host.get(), QStringLiteral("html-network-picture"), QStringLiteral("product"));
}

}  // namespace
}  // namespace mirrow::test

// Capturing a widget as a PNG, saving it into the Pictures folder and sharing a copy through the save
// dialog, with the failures each step can meet.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/i18n/locale_model.h"
#include "poster_test_support.h"
#include "support/case_names.h"
#include "ui/posters/poster_image.h"
#include "ui/shell/widgets/message_bar.h"

namespace mirrow::test {
namespace {

// A solid picture whose colour and size show whether the capture is the widget, at its logical size.
class Swatch : public QWidget {
public:
    // The fixed size keeps the layout from stretching the swatch in the 400 by 600 window, so the
    // 120 by 80 expected in the tests holds.
    explicit Swatch(QWidget *parent) : QWidget(parent) { setFixedSize(120, 80); }

protected:
    // The three channels differ, so a capture with red and blue swapped would not pass as the
    // right colour. The temporary painter ends at the end of the statement, within the paint event
    // as Qt requires.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(0x12, 0x34, 0x56)); }
};

class PosterImageTest : public ::testing::Test {
protected:
    // The window is shown and its events are processed before the key is bound, so captures see a
    // swatch that is laid out. The scripted desktop replaces the real one, so sharing opens no
    // dialog during a test.
    void SetUp() override
    {
        ASSERT_TRUE(pictures.isValid());
        window.resize(400, 600);
        auto *layout = new QVBoxLayout(&window);
        swatch = new Swatch(&window);
        layout->addWidget(swatch);
        window.show();
        QApplication::processEvents();
        key.bind(swatch);
        usePictures(pictures.path());
        app::setPosterShareDesktop(share.desktop());
    }

    // The share desktop and the registry outlive a test, while the scripted desktop is a member of
    // the fixture. Both are put back here, before the members are destroyed, so the next test does
    // not meet leftovers.
    void TearDown() override
    {
        app::setPosterShareDesktop(app::standardPosterShareDesktop());
        platform::registry().remove<platform::FolderPaths>();
    }

    // Can be called again in the middle of a test to switch folders: an empty path stands for a
    // system without a Pictures folder, a missing one for a write that fails. The pointer is kept
    // so that tests can also ask for the temporary folder.
    void usePictures(const QString &folder)
    {
        folders = std::make_shared<PosterFolders>(folder);
        platform::registry().provide<platform::FolderPaths>(folders);
    }

    // The snack bar shown over the window now; empty when there is none.
    QString snack() const
    {
        // A bar dismissed with deleteLater() remains a child of the window until its deferred
        // delete is delivered. Delivering it first keeps an old message from being taken for the
        // current one.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<app::MessageBar *> bars = window.findChildren<app::MessageBar *>();
        return bars.isEmpty() ? QString() : bars.last()->text();
    }

    DownloadsFolder pictures;
    QWidget window;
    // The window owns the swatch as its parent. A test may still delete it early, since Qt then
    // takes it out of the parent's children.
    Swatch *swatch = nullptr;
    app::CaptureKey key;
    std::shared_ptr<PosterFolders> folders;
    ScriptedShareDesktop share;
};

TEST_F(PosterImageTest, TheCaptureIsTheWidgetAtItsLogicalSize)
{
    const std::optional<QByteArray> png = app::getRenderedImage(key);
    ASSERT_TRUE(png);
    const QImage image = QImage::fromData(*png, "PNG");
    EXPECT_EQ(image.size(), QSize(120, 80)) << "one image pixel per logical pixel";
    // The point (60, 40) is the middle of the 120 by 80 picture, away from any edge.
    EXPECT_EQ(image.pixelColor(60, 40), QColor(0x12, 0x34, 0x56));

    app::CaptureKey unbound;
    EXPECT_FALSE(app::getRenderedImage(unbound)) << "a key that names no widget";
    // Deleting the widget leaves the key bound to something that no longer exists. The capture
    // must notice this and return nothing.
    delete swatch;
    EXPECT_FALSE(app::getRenderedImage(key)) << "the widget is gone";
}

TEST_F(PosterImageTest, RenderToPngFileReplacesAFileAndLeavesNothingOnFailure)
{
    const QString path = pictures.filePath("mirrow_poster.png");
    QFile old(path);
    // Three bytes that are no picture are written first, so reading a 120 by 80 image from the
    // same path later proves the file was replaced.
    ASSERT_TRUE(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
    old.close();
    EXPECT_EQ(app::renderToPngFile(key, "mirrow_poster.png", pictures.path()), path);
    EXPECT_EQ(QImage(path).size(), QSize(120, 80)) << "the old file is replaced";

    // The "../" would lead out of the folder if it were joined to the path as it stands. It is
    // dropped, the file lands inside as escaped.png, and the parent folder is checked as well.
    EXPECT_EQ(app::renderToPngFile(key, "../escaped.png", pictures.path()), pictures.filePath("escaped.png"))
        << "only the name part of a file name is used";
    EXPECT_FALSE(QFile::exists(QFileInfo(pictures.path()).dir().filePath("escaped.png")));

    // Missing folders are not created on the way; the write simply fails.
    const QString missing = pictures.filePath("no/such/folder");
    EXPECT_FALSE(app::renderToPngFile(key, "x.png", missing));
    EXPECT_FALSE(QFile::exists(missing + "/x.png"));

    // A folder standing where the file would go: the write fails and no stray file is left beside it.
    ASSERT_TRUE(QDir(pictures.path()).mkdir("taken.png"));
    EXPECT_FALSE(app::renderToPngFile(key, "taken.png", pictures.path()));
    // The whole listing is compared, so a stray partial file would show up by its name. The
    // taken.png folder does not appear because only files are listed, and names come sorted.
    EXPECT_EQ(QDir(pictures.path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
              (QStringList{"escaped.png", "mirrow_poster.png"}));

    app::CaptureKey unbound;
    EXPECT_FALSE(app::renderToPngFile(unbound, "y.png", pictures.path()));
    EXPECT_FALSE(QFile::exists(pictures.filePath("y.png"))) << "nothing to write, no file";
}

TEST_F(PosterImageTest, SavingTellsWhereTheFileWentOrThatItFailed)
{
    EXPECT_EQ(app::savePosterImage(&window, key, "mirrow_poster.png", "saved it"), pictures.filePath("mirrow_poster.png"));
    EXPECT_EQ(snack(), "saved it");
    // The second save uses the same name, so the folder must still hold one file and not a
    // numbered second one.
    EXPECT_TRUE(app::savePosterImage(&window, key, "mirrow_poster.png", "saved again")) << "saving twice overwrites";
    EXPECT_EQ(QDir(pictures.path()).entryList(QDir::Files).size(), 1);

    // The two failures that follow have different causes, first no folder at all and then a folder
    // that does not exist, but the user sees the same message for both.
    usePictures(QString());
    EXPECT_FALSE(app::savePosterImage(&window, key, "mirrow_poster.png", "saved it")) << "no Pictures folder";
    EXPECT_EQ(snack(), app::translate("image_save_fail_msg"));

    usePictures(pictures.filePath("gone"));
    EXPECT_FALSE(app::savePosterImage(&window, key, "other.png", "saved it")) << "a write that fails";
    EXPECT_EQ(snack(), app::translate("image_save_fail_msg"));
    EXPECT_FALSE(QFile::exists(pictures.filePath("gone/other.png")));

    window.hide();
    usePictures(pictures.path());
    // Bars from the earlier saves are deleted right away, so an empty snack() afterwards means
    // that the last save added none. findChildren() returns a separate list, so deleting the bars
    // does not disturb the loop.
    for (app::MessageBar *bar : window.findChildren<app::MessageBar *>())
        delete bar;
    // Hiding the page silences only the message: the save itself still succeeds and returns a
    // path.
    EXPECT_TRUE(app::savePosterImage(&window, key, "late.png", "saved it"));
    EXPECT_EQ(snack(), QString()) << "a page no longer shown gets no snack bar";
}

TEST_F(PosterImageTest, SharingWritesTheChosenCopyShowsItsFolderAndRemovesTheTemporaryFile)
{
    QTemporaryDir elsewhere;
    // The scripted dialog answers with a path outside the Pictures folder, so the proposed place,
    // the chosen place and the temporary one are three different folders in the checks.
    share.answer = elsewhere.filePath("for-ann.png");
    app::sharePosterImage(&window, key, "mirrow_poster.png");
    EXPECT_EQ(share.proposed, pictures.filePath("mirrow_poster.png")) << "the Pictures folder and the file name proposed";
    EXPECT_EQ(QImage(share.answer).size(), QSize(120, 80));
    EXPECT_EQ(share.shownFolder, elsewhere.path()) << "the folder that holds the copy, not the temporary one";
    EXPECT_EQ(snack(), QString());
    EXPECT_EQ(QDir(folders->temporary()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList())
        << "the temporary file is gone";

    // The recorded folder is cleared so that the first share's value cannot be mistaken for a new
    // one. An empty answer is how the dialog reports a cancel.
    share.shownFolder.clear();
    share.answer.clear();
    app::sharePosterImage(&window, key, "mirrow_poster.png");
    EXPECT_EQ(share.shownFolder, QString()) << "cancelled: nothing written, nothing shown";
    EXPECT_EQ(snack(), QString());

    share.answer = elsewhere.filePath("no/such/folder/x.png");
    app::sharePosterImage(&window, key, "mirrow_poster.png");
    // Filling in an empty detail leaves the fixed start of the message. Comparing only that start
    // leaves the actual reason for the failed write open.
    EXPECT_TRUE(snack().startsWith(app::translate("share_fail_msg", std::nullopt, {{"detail", ""}}))) << snack().toStdString();
    EXPECT_FALSE(QFile::exists(share.answer));

    app::CaptureKey unbound;
    share.answer = elsewhere.filePath("y.png");
    app::sharePosterImage(&window, unbound, "mirrow_poster.png");
    // When there is no picture, the reason is a fixed text, so the whole message can be compared
    // here.
    EXPECT_EQ(snack(), app::translate("share_fail_msg", std::nullopt, {{"detail", "render returned null"}}));
    EXPECT_EQ(share.proposed, pictures.filePath("mirrow_poster.png")) << "no dialog for a picture that is not there";
    EXPECT_FALSE(QFile::exists(share.answer));
}

TEST_F(PosterImageTest, AFileManagerThatDoesNotOpenStillTellsWhereTheCopyIs)
{
    QTemporaryDir elsewhere;
    share.answer = elsewhere.filePath("copy.png");
    // The copy is written as usual, but showing its folder reports failure. The snack bar then has
    // to name the file, as nothing else would tell the user where it is.
    share.showWorks = false;
    app::sharePosterImage(&window, key, "mirrow_poster.png");
    EXPECT_TRUE(QFile::exists(share.answer));
    EXPECT_TRUE(snack().contains("copy.png")) << snack().toStdString();
}

// The desktop's own save dialog opens over the page and returns at once, without an event loop of its own; the
// user's choice, or a cancel, arrives when the dialog ends.
TEST_F(PosterImageTest, TheSaveDialogAnswersWhenItEndsWithoutBlocking)
{
    // The standard desktop is called directly here, past the scripted one that SetUp installed, so
    // a real Qt dialog opens.
    const app::PosterShareDesktop desktop = app::standardPosterShareDesktop();
    const QString proposed = pictures.filePath("mirrow_poster.png");
    for (const bool accepted : {true, false}) {
        // The optional tells two cases apart: no value means the callback has not run yet, while
        // an empty path means the user cancelled.
        std::optional<QString> chosen;
        desktop.choosePath(&window, proposed, [&](const QString &path) { chosen = path; });
        EXPECT_FALSE(chosen) << "nothing is chosen before the dialog ends";
        auto *dialog = window.findChild<QFileDialog *>();
        ASSERT_TRUE(dialog);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(QFileInfo(dialog->selectedFiles().value(0)).fileName(), "mirrow_poster.png");
        // QFileDialog declares done() as protected, while QDialog has it public. The cast makes
        // the call possible, and since done() is virtual the file dialog's own version still runs.
        static_cast<QDialog *>(dialog)->done(accepted ? QDialog::Accepted : QDialog::Rejected);
        ASSERT_TRUE(chosen);
        EXPECT_EQ(QFileInfo(*chosen).fileName(), accepted ? QString("mirrow_poster.png") : QString());
        // The dialog's deferred delete is delivered by hand, as no event loop runs here. Otherwise
        // the second round could find the first round's dialog.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(window.findChild<QFileDialog *>()) << "the dialog goes when it ends";
    }
}

TEST_F(PosterImageTest, ALongFailureIsCutToItsLines)
{
    // The phrase has 19 characters, so sixty of them make 1,140, far more than the message may
    // show.
    const QString detail = QString("a very long reason ").repeated(60);
    app::showShareFailure(&window, detail);
    const QString shown = snack();
    // Lines are counted as line breaks plus one, so six lines allow at most five breaks.
    EXPECT_LE(shown.count('\n') + 1, 6);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << "cut with an ellipsis";
}

}  // namespace
}  // namespace mirrow::test

// The kit's drop-downs in both skins, closed and open: the rounded field they draw, its arrow, and the list
// that opens under it.
#include "kit_fixture.h"

#include <QComboBox>
#include <QAbstractItemView>
#include <QImage>
#include <QLabel>
#include <algorithm>
#include <cstdlib>

#include "ui/referral/referral_widgets.h"
#include "ui/shell/skin/theme.h"

namespace mirrow::test {
namespace {

// The drop-downs the app shows, made as the app makes them: a plain one (the split rules' match type), one
// with icons (the plan upgrade's plans) and the points page's selector with its hint.
QWidget *dropDownsPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("dropDowns"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(24);
    auto *plain = new QComboBox;
    app::giveListFrameASheet(plain);
    plain->setObjectName(QStringLiteral("plainDropDown"));
    plain->addItems({QStringLiteral("Contains"), QStringLiteral("Equals"), QStringLiteral("Starts with")});
    plain->setFixedWidth(140);
    column->addWidget(plain);
    auto *withIcons = new QComboBox;
    app::giveListFrameASheet(withIcons);
    withIcons->setObjectName(QStringLiteral("iconDropDown"));
    QPixmap badge(16, 16);
    badge.fill(Qt::darkYellow);
    withIcons->addItem(QIcon(badge), QStringLiteral("VIP Monthly"));
    withIcons->addItem(QIcon(badge), QStringLiteral("VIP Yearly"));
    column->addWidget(withIcons);
    QComboBox *selector = app::pointsSelectorField("pointsDropDown", QStringLiteral("Choose a plan"));
    selector->addItems({QStringLiteral("One month"), QStringLiteral("Three months")});
    selector->setCurrentIndex(-1);
    column->addWidget(selector);
    column->addStretch(1);
    return page;
}

class ComboBoxTest : public ::testing::TestWithParam<SkinCase> {};

// How far two colours lie apart, the largest of their channels' differences.
int colourDistance(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// What the window shows of the field `box`: each corner pixel of its rounded box is the page's own colour
// (the pixel just outside), and its arrow is drawn in the area at its right.
void expectRoundedFieldWithArrow(QWidget *window, QComboBox *box, const char *when)
{
    const QImage shown = window->grab().toImage();
    const qreal scale = shown.devicePixelRatio();
    const QRect field(box->mapTo(window, QPoint(0, 0)), box->size());
    const auto at = [&](QPoint point) { return shown.pixel(QPoint(int(point.x() * scale), int(point.y() * scale))); };
    const struct {
        const char *name;
        QPoint corner;
        QPoint outside;
    } corners[] = {
        {"top left", field.topLeft(), field.topLeft() + QPoint(-2, 0)},
        {"top right", field.topRight(), field.topRight() + QPoint(2, 0)},
        {"bottom left", field.bottomLeft(), field.bottomLeft() + QPoint(-2, 0)},
        {"bottom right", field.bottomRight(), field.bottomRight() + QPoint(2, 0)},
    };
    for (const auto &corner : corners)
        EXPECT_LT(colourDistance(at(corner.corner), at(corner.outside)), 48)
            << box->objectName().toStdString() << " " << when << ": the " << corner.name
            << " corner is drawn over, as a square box would be";
    int arrow = 0;
    for (int x = field.right() - 24; x < field.right() - 2; ++x)
        for (int y = field.top() + 4; y < field.bottom() - 4; ++y)
            arrow += qGray(at(QPoint(x, y))) < 160 ? 1 : 0;
    EXPECT_GT(arrow, 4) << box->objectName().toStdString() << " " << when << ": no arrow at the right";
}

TEST_P(ComboBoxTest, TheFieldDropDownIsRoundedClosedAndOpen)
{
    KitWindow window(QString::fromLatin1(GetParam().appId), dropDownsPage);
    QWidget *page = window.context();
    ASSERT_NE(page, nullptr);
    const QString skin = QString::fromLatin1(GetParam().skinName);
    auto *field = page->findChild<QComboBox *>(QStringLiteral("pointsDropDown"));
    ASSERT_NE(field, nullptr);
    expectRoundedFieldWithArrow(window.host.get(), field, "closed");
    saveScreenshot(window.host.get(), QStringLiteral("drop-downs-closed"), skin);
    for (QComboBox *box : page->findChildren<QComboBox *>()) {
        box->showPopup();
        QApplication::processEvents();
        QWidget *list = box->view()->window();
        ASSERT_TRUE(list->isVisible()) << box->objectName().toStdString();
        if (box == field) {
            expectRoundedFieldWithArrow(window.host.get(), field, "open");
            // The list opens under the field, not over it.
            EXPECT_GE(list->mapToGlobal(QPoint(0, 0)).y(), field->mapToGlobal(QPoint(0, field->height() - 1)).y());
        }
        saveScreenshot(window.host.get(), QStringLiteral("drop-downs-open-%1").arg(box->objectName()), skin);
        saveScreenshot(list, QStringLiteral("drop-downs-list-%1").arg(box->objectName()), skin);
        box->hidePopup();
        QApplication::processEvents();
    }
}

INSTANTIATE_TEST_SUITE_P(Skins, ComboBoxTest, ::testing::ValuesIn(kSkinCases), skinCaseName);

}  // namespace
}  // namespace mirrow::test

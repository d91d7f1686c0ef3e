#include <QApplication>
#include <QMouseEvent>
#include <QWebElement>
#include <QWebFrame>
#include <QWebView>
#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "scannerrig.h"
#include "scanwindow.h"

namespace {

const std::string kPicture =
    "number_of_devices 1\nresolution 100.0\nbr_x 40.0\nbr_y 30.0\ntest-picture \"Color pattern\"\n";

void SendMouse(QWebView* view, QEvent::Type type, QPoint position, Qt::MouseButtons held)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, position, view->mapToGlobal(position), button, held, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

void Click(QWebView* view, QPoint at)
{
    SendMouse(view, QEvent::MouseButtonPress, at, Qt::LeftButton);
    SendMouse(view, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// Presses at the first point, moves through the others, releases at the last.
void Drag(QWebView* view, const std::vector<QPoint>& path)
{
    SendMouse(view, QEvent::MouseButtonPress, path.front(), Qt::LeftButton);
    for (const QPoint& point : path)
        SendMouse(view, QEvent::MouseMove, point, Qt::LeftButton);
    SendMouse(view, QEvent::MouseButtonRelease, path.back(), Qt::NoButton);
}

// Shows the selection and drags it to the middle: border box 123..176 x 173..226,
// which is QRect(41, 41, 17, 12) in percent.
void SelectMiddle(QWebView* view)
{
    Click(view, QPoint(150, 300));
    Drag(view, {{27, 27}, {150, 200}});
}

} // namespace

struct SelectionCase {
    const char* name;
    bool click;                // shows the selection, 50 x 50 at the top left
    std::vector<QPoint> drag;  // empty: no drag
    QRect expected;
};

void PrintTo(const SelectionCase& c, std::ostream* os)
{
    *os << c.name;
}

class SelectedArea : public testing::TestWithParam<SelectionCase> {};

// The view is 300 x 415; the shown selection's border box is 54 x 54 and the
// grab point (27, 27) lies inside it, away from its hot corners.
TEST_P(SelectedArea, FollowsMouseInPercentWithEdgeSnapping)
{
    ScannerRig rig(kPicture);
    ASSERT_TRUE(rig.OpenCycle(1));
    QWebView* view = rig.WebView();
    if (GetParam().click)
        Click(view, QPoint(150, 300));
    if (!GetParam().drag.empty())
        Drag(view, GetParam().drag);
    EXPECT_EQ(rig.Window()->GetSelectedArea(), GetParam().expected);
    rig.Window()->close();
}

INSTANTIATE_TEST_SUITE_P(
    Mouse, SelectedArea,
    testing::Values(
        SelectionCase{"NeverClicked", false, {}, QRect(0, 0, 100, 100)},
        // Border box 123..176 x 173..226: 41.0..58.7 % and 41.7..54.5 %.
        SelectionCase{"Moved", true, {{27, 27}, {90, 120}, {150, 200}}, QRect(41, 41, 17, 12)},
        // Border box 3..56 x 3..56: the left and top edges lie within 2 % and snap to 0.
        SelectionCase{"SnapsToTopLeft", true, {{27, 27}, {30, 30}}, QRect(0, 0, 18, 13)},
        // Held inside the page: border box 245..298 x 360..413; right and bottom snap to 100.
        SelectionCase{"SnapsToBottomRight", true, {{27, 27}, {290, 400}}, QRect(81, 86, 18, 13)},
        // Leaving the page ends the drag where it was: border box 73..126 x 73..126.
        SelectionCase{"LeavingPageEndsDrag", true, {{27, 27}, {100, 100}, {-5, 100}, {200, 250}},
                      QRect(24, 17, 17, 12)},
        // From the bottom right corner 10 px left and down: too narrow, so only the height
        // grows, to a border box 0..53 x 0..63.
        SelectionCase{"ResizeNarrowerKeepsWidth", true, {{45, 48}, {45, 48}, {35, 58}}, QRect(0, 0, 17, 15)}),
    [](const testing::TestParamInfo<SelectionCase>& info) { return info.param.name; });

TEST(SelectedArea, ClickWhileShownLeavesSelectionInPlace)
{
    ScannerRig rig(kPicture);
    ASSERT_TRUE(rig.OpenCycle(1));
    QWebView* view = rig.WebView();
    SelectMiddle(view);
    Click(view, QPoint(250, 380));
    EXPECT_EQ(rig.Window()->GetSelectedArea(), QRect(41, 41, 17, 12));
    rig.Window()->close();
}

// The area chosen with the mouse becomes the device's scan area: percent of the
// device's default br-x/br-y (40 mm x 30 mm), so 16..22 mm x 12..15 mm.
TEST(SelectedArea, ScanCoversTheSelectedArea)
{
    ScannerRig rig(kPicture);
    ASSERT_TRUE(rig.OpenCycle(2));
    SelectMiddle(rig.WebView());
    ASSERT_TRUE(rig.Scan());
    ASSERT_EQ(rig.host.Jobs().size(), 1u);
    const cv::Mat page = cv::imread(rig.host.Jobs()[0].filePath, cv::IMREAD_UNCHANGED);
    std::remove(rig.host.Jobs()[0].filePath.c_str());
    const cv::Mat reference = rig.sane.Reference(
        {"-d", "test:0", "--mode", "Color", "--resolution", "200", "-l", "16", "-t", "12", "-x", "6", "-y", "3"});
    ASSERT_FALSE(reference.empty());
    ASSERT_EQ(page.size(), reference.size());
    EXPECT_EQ(cv::norm(page, reference, cv::NORM_INF), 0.0);
}

TEST(ScanWindowWidgets, NamesGeometryAndTexts)
{
    ScannerRig rig(kPicture);
    ASSERT_TRUE(rig.OpenCycle(3));
    ScanWindow* window = rig.Window();
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Сканирование"));
    EXPECT_EQ(window->size(), QSize(310, 455));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(rig.WebView()->geometry(), QRect(5, 3, 300, 415));
    const QWebElement area = rig.WebView()->page()->mainFrame()->findFirstElement("#select-area");
    EXPECT_EQ(area.styleProperty("visibility", QWebElement::ComputedStyle), "hidden");
    window->close();
}

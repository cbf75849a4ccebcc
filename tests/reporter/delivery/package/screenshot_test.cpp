#include "reporter/outputs/package/screenshot.h"

#include <X11/Xatom.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "png_tools.h"
#include "reporter/support/child_process.h"
#include "reporter/support/temp_folder.h"
#include "xvfb_screen.h"

namespace rudevudid::delivery {
namespace {

using rudevudid::testing::TempFolder;
using testing::DisplayVariable;
using testing::XvfbScreen;

constexpr int kWidth = 640;
constexpr int kHeight = 480;
// The pointer is parked in this corner; the cursor drawn there is left out of comparisons.
constexpr int kCursorMargin = 64;

class ScreenshotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(screen.Running()) << "Xvfb did not start";
        ParkPointer(kWidth - 1, kHeight - 1);
    }
    void TearDown() override { ReleaseScreenshot(); }

    void ParkPointer(int x, int y) {
        Display* display = screen.Connection();
        XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
        XSync(display, False);
    }

    // Captures, writes and checks the PNG with pngcheck; answers its decoded pixels.
    testing::DecodedPng CaptureAndDecode(bool foregroundOnly) {
        DisplayVariable display(screen.Name());
        CaptureScreen(foregroundOnly);
        EXPECT_TRUE(HasScreenshot());
        const std::string png = temp.Path() + "Screenshot.png";
        SaveScreenshotPng(png);
        EXPECT_EQ(testing::PngCheck(png), 0);
        return testing::DecodeWithImageMagick(png, temp.Path());
    }

    XvfbScreen screen{kWidth, kHeight};
    TempFolder temp;
};

bool InCursorCorner(int x, int y) {
    return x >= kWidth - kCursorMargin && y >= kHeight - kCursorMargin;
}

// Few colours: the picture comes back exactly as the screen showed it.
TEST_F(ScreenshotTest, ScreenOfFewColoursComesBackExactly) {
    static constexpr unsigned long kColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF,
                                                 0x808080, 0x123456, 0xFEDCBA, 0x00FFFF};
    std::string expected(static_cast<size_t>(kWidth) * kHeight * 3, '\0');  // the black root
    for (int i = 0; i < 8; ++i) {
        const int left = i * 70;
        const int top = 20 + i * 10;
        screen.ShowColour(left, top, 60, 200, kColours[i]);
        for (int y = top; y < top + 200; ++y) {
            for (int x = left; x < left + 60; ++x) {
                const size_t at = (static_cast<size_t>(y) * kWidth + x) * 3;
                expected[at] = static_cast<char>(kColours[i] >> 16);
                expected[at + 1] = static_cast<char>(kColours[i] >> 8);
                expected[at + 2] = static_cast<char>(kColours[i]);
            }
        }
    }
    const testing::DecodedPng decoded = CaptureAndDecode(false);
    ASSERT_EQ(decoded.width, kWidth);
    ASSERT_EQ(decoded.height, kHeight);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const size_t at = (static_cast<size_t>(y) * kWidth + x) * 3;
            if (!InCursorCorner(x, y) && decoded.rgb.compare(at, 3, expected, at, 3) != 0) {
                ++wrong;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Thousands of colours: at most 256 remain, each pixel close to what the screen showed.
TEST_F(ScreenshotTest, ScreenOfManyColoursComesBackWithinThePalettesError) {
    std::string gradient;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            gradient += static_cast<char>(x * 255 / (kWidth - 1));
            gradient += static_cast<char>(y * 255 / (kHeight - 1));
            gradient += static_cast<char>((x + y) % 256);
        }
    }
    screen.ShowPicture(0, 0, kWidth, kHeight, gradient);
    const testing::DecodedPng decoded = CaptureAndDecode(false);
    ASSERT_EQ(decoded.rgb.size(), gradient.size());
    const testing::ColourError error = testing::CompareColours(
        gradient, decoded.rgb, kWidth, [](int x, int y) { return InCursorCorner(x, y); });
    EXPECT_LE(error.maximum, 48);
    EXPECT_LE(error.mean, 8.0);
    EXPECT_LE(testing::DistinctColours(decoded.rgb), 256u);
}

// Only the active window: its size, framed twice in red because it holds the focus.
TEST_F(ScreenshotTest, ForegroundWindowIsCapturedAloneAndFramedInRed) {
    const Window window = screen.ShowColour(100, 50, 200, 120, 0x00C000);
    XSetInputFocus(screen.Connection(), window, RevertToParent, CurrentTime);
    XSync(screen.Connection(), False);

    const testing::DecodedPng decoded = CaptureAndDecode(true);
    ASSERT_EQ(decoded.width, 200);
    ASSERT_EQ(decoded.height, 120);
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 200; ++x) {
            const int ring = std::min({x, y, 199 - x, 119 - y});
            const uint32_t expected = ring < 2 ? 0xFF0000 : 0x00C000;
            ASSERT_EQ(decoded.Pixel(x, y), expected) << x << "," << y;
        }
    }
}

// No window is active (no window manager, the focus follows the pointer): the whole screen.
TEST_F(ScreenshotTest, ForegroundPictureWithoutAnActiveWindowIsTheWholeScreen) {
    screen.ShowColour(10, 10, 50, 50, 0x00C000);
    const testing::DecodedPng decoded = CaptureAndDecode(true);
    EXPECT_EQ(decoded.width, kWidth);
    EXPECT_EQ(decoded.height, kHeight);
    EXPECT_EQ(decoded.Pixel(30, 30), 0x00C000u);
}

// The desktop picture covers the monitors that the program's own windows lie on: two monitors
// side by side, a window of this process on the right one.
TEST_F(ScreenshotTest, DesktopPictureCoversTheMonitorsOfTheProgramsWindows) {
    for (const std::vector<std::string>& monitor :
         {std::vector<std::string>{"--setmonitor", "left", "320/85x480/127+0+0", "none"},
          std::vector<std::string>{"--setmonitor", "right", "320/85x480/127+320+0", "none"}}) {
        const auto result = rudevudid::testing::RunProcess("/usr/bin/xrandr", monitor, "/",
                                                           {{"DISPLAY", screen.Name()}});
        ASSERT_EQ(result.status, 0) << result.errors;
    }
    screen.ShowColour(0, 0, 320, 480, 0x0000FF);
    screen.ShowColour(320, 0, 320, 480, 0xFFFF00);
    struct Case {
        const char* label;
        int x;
        int width;
        int expectedLeft;
        int expectedWidth;
    };
    static constexpr Case kCases[] = {
        {"a window on the right monitor", 400, 100, 320, 320},
        {"a window across both", 300, 100, 0, 640},
    };
    for (const Case& testCase : kCases) {
        SCOPED_TRACE(testCase.label);
        const Window window = screen.ShowColour(testCase.x, 100, testCase.width, 80, 0x00FF00);
        const unsigned long pid = static_cast<unsigned long>(::getpid());
        XChangeProperty(screen.Connection(), window,
                        XInternAtom(screen.Connection(), "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
        XSync(screen.Connection(), False);

        const testing::DecodedPng decoded = CaptureAndDecode(false);
        ASSERT_EQ(decoded.width, testCase.expectedWidth);
        ASSERT_EQ(decoded.height, kHeight);
        EXPECT_EQ(decoded.Pixel(testCase.x - testCase.expectedLeft + 10, 110), 0x00FF00u);
        EXPECT_EQ(decoded.Pixel(testCase.expectedWidth - 100, 10), 0xFFFF00u);
        XDestroyWindow(screen.Connection(), window);
        XSync(screen.Connection(), False);
    }
}

// The mouse cursor is drawn into the picture where the pointer is.
TEST_F(ScreenshotTest, CursorIsDrawnAtThePointer) {
    screen.ShowColour(0, 0, kWidth, kHeight, 0x404040);
    ParkPointer(320, 240);
    const testing::DecodedPng decoded = CaptureAndDecode(false);
    int changed = 0;
    for (int y = 240 - 16; y < 240 + 16; ++y) {
        for (int x = 320 - 16; x < 320 + 16; ++x) {
            changed += decoded.Pixel(x, y) != 0x404040;
        }
    }
    EXPECT_GT(changed, 10);
    EXPECT_EQ(decoded.Pixel(10, 10), 0x404040u);
}

// Without a display, or with one that does not answer, there is no picture and no file; that
// is no failure of the program's build, so nothing is said about a missing component.
TEST(ScreenshotWithoutDisplay, TakesNoPictureAndWritesNoFile) {
    TempFolder temp;
    std::string unused = ":" + std::to_string(500 + ::getpid() % 400);
    while (std::filesystem::exists("/tmp/.X11-unix/X" + unused.substr(1))) {
        unused += "1";
    }
    for (const std::optional<std::string>& display :
         {std::optional<std::string>(), std::optional<std::string>(""),
          std::optional<std::string>(unused)}) {
        SCOPED_TRACE(display.value_or("(unset)"));
        DisplayVariable variable(display);
        ::testing::internal::CaptureStderr();
        CaptureScreen(false);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(HasScreenshot());
        SaveScreenshotPng(temp.Path() + "Screenshot.png");
        EXPECT_FALSE(std::filesystem::exists(temp.Path() + "Screenshot.png"));
        ReleaseScreenshot();
    }
}

}  // namespace
}  // namespace rudevudid::delivery

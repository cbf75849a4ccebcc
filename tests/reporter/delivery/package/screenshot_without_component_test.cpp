// This program links the package without the Screenshot component, as a program built with
// find_package(RudevuDid COMPONENTS Core) does.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "reporter/handling/pipeline/internal_error.h"
#include "reporter/outputs/package/screenshot.h"
#include "reporter/support/temp_folder.h"
#include "xvfb_screen.h"

namespace rudevudid::delivery {
namespace {

constexpr const char* kMissingLine =
    "RudevuDid: no screenshot: this program was built without the Screenshot component.\n";

// Even on a working display there is no picture. Every handling that asks records why as its
// warning, and standard error hears it once in the process's life; the report goes on without
// the file.
TEST(ScreenshotWithoutComponent, TakesNoPictureAndSaysWhyOnce) {
    testing::XvfbScreen screen(320, 240);
    ASSERT_TRUE(screen.Running()) << "Xvfb did not start";
    testing::DisplayVariable display(screen.Name());
    rudevudid::testing::TempFolder temp;
    const std::string png = temp.Path() + "Screenshot.png";

    for (const char* expectedErrors : {kMissingLine, ""}) {
        capture::LastWarning() = {};
        ::testing::internal::CaptureStderr();
        CaptureScreen(false);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), expectedErrors);
        EXPECT_FALSE(HasScreenshot());
        EXPECT_EQ(capture::LastWarning().code, capture::eeShowError);
        EXPECT_EQ(capture::LastWarning().message,
                  "[Screenshot] This program was built without the Screenshot component.");
        SaveScreenshotPng(png);
        EXPECT_FALSE(std::filesystem::exists(png));
        ReleaseScreenshot();
    }
}

}  // namespace
}  // namespace rudevudid::delivery

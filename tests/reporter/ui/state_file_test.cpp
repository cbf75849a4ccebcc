/*
 * Tests StateFile, which reads and writes sections and keys in a CRLF text file. Each fixture
 * works on a path inside a fresh temporary folder whose subfolder does not exist yet. The tests
 * check the rewritten file byte for byte, the fallback to defaults, number parsing and how long
 * values are handled.
 */
#include "reporter/ui/state_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace rudevudid::ui {
namespace {

QByteArray Contents(const QString& name) {
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class StateFileTest : public ::testing::Test {
  protected:
    QTemporaryDir folder_;
    // The RudevuDid subfolder is missing at first, so the first Write must create it.
    QString name_ = folder_.filePath("RudevuDid/RudevuDid.ini");
};

TEST_F(StateFileTest, WritesMakeTheFolderAndReadBack) {
    const StateFile state(name_);
    // Before any write there is no file, so the default comes back.
    EXPECT_EQ(state.ReadInt("Coordinates", "Width", 745), 745);
    ASSERT_TRUE(state.Write("Coordinates", "Width", "800"));
    ASSERT_TRUE(state.Write("User", "Email", "ana@example.com"));
    ASSERT_TRUE(state.Write("Coordinates", "Height", "500"));
    ASSERT_TRUE(state.Write("Coordinates", "Width", "801"));
    EXPECT_EQ(state.ReadInt("Coordinates", "Width", 745), 801);
    // Section and key names match regardless of case.
    EXPECT_EQ(state.ReadInt("coordinates", "height", 468), 500);
    EXPECT_EQ(state.Read("User", "Email"), "ana@example.com");
    // A rewritten key keeps its place and keys keep their order. Sections are separated by a blank
    // line, and every line ends in CRLF.
    EXPECT_EQ(
        Contents(name_),
        "[Coordinates]\r\nWidth=801\r\nHeight=500\r\n\r\n[User]\r\nEmail=ana@example.com\r\n");
}

TEST_F(StateFileTest, KeepsWhatItDoesNotKnow) {
    QDir().mkpath(folder_.filePath("RudevuDid"));
    QFile file(name_);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("; a comment\n[Other]\nKey=1\n[Coordinates]\nLeft=12\n");
    file.close();
    ASSERT_TRUE(StateFile(name_).Write("Other", "New", "x"));
    // The LF lines come back as CRLF and the comment is kept. The new key goes at the end of its
    // own section, before the next header.
    EXPECT_EQ(Contents(name_),
              "; a comment\r\n[Other]\r\nKey=1\r\nNew=x\r\n[Coordinates]\r\nLeft=12\r\n");
}

TEST_F(StateFileTest, NumbersThatAreNotDecimalTakeTheDefault) {
    const StateFile state(name_);
    // Only plain decimal digits with an optional minus sign count. Empty text, letters, a unit
    // suffix, hex and fractions all fall back to the default.
    static constexpr const char* kValues[] = {"", "abc", "12px", "0x20", "1.5"};
    for (const char* value : kValues) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(state.Write("Coordinates", "Width", value));
        EXPECT_EQ(state.ReadInt("Coordinates", "Width", 745), 745);
    }
    ASSERT_TRUE(state.Write("Coordinates", "Left", "-20"));
    EXPECT_EQ(state.ReadInt("Coordinates", "Left", 0), -20);
}

TEST_F(StateFileTest, ValuesAreCutAndStayOnOneLine) {
    const StateFile state(name_);
    // The read value has exactly kMaxValue characters. The line break and header in the written
    // text do not create a Coordinates section.
    ASSERT_TRUE(state.Write("User", "Email", QString(3000, 'a') + "\r\n[Coordinates]"));
    EXPECT_EQ(state.Read("User", "Email").size(), StateFile::kMaxValue);
    EXPECT_EQ(state.Read("Coordinates", "Width", "none"), "none");
}

TEST(StateFileWithoutName, ReadsDefaultsAndWritesNothing) {
    // Without a file name, every read gives its default and Write reports failure.
    const StateFile state{QString()};
    EXPECT_EQ(state.ReadInt("Coordinates", "Width", 745), 745);
    EXPECT_FALSE(state.Write("Coordinates", "Width", "1"));
}

}  // namespace
}  // namespace rudevudid::ui

#include "reporter/outputs/web/form_encoding.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "reporter/outputs/web/web_upload.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::delivery {
namespace {

TEST(UrlEncode, KeepsLettersAndDigitsOnly) {
    EXPECT_EQ(UrlEncode("1A2B (EAccessViolation)"), "1A2B%20%28EAccessViolation%29");
    EXPECT_EQ(UrlEncode("a-b_c.d~e"), "a%2Db%5Fc%2Ed%7Ee");
    EXPECT_EQ(UrlEncode("\xC3\xA9\n"), "%C3%A9%0A");
    EXPECT_EQ(UrlEncode(""), "");
}

TEST(UrlDecode, UndoesEscapesAndLeavesLoneSigns) {
    EXPECT_EQ(UrlDecode("p%40ss%2fx"), "p@ss/x");
    EXPECT_EQ(UrlDecode("100%"), "100%");
    EXPECT_EQ(UrlDecode("%4"), "%4");
    EXPECT_EQ(UrlDecode("%zz"), "%zz");
    EXPECT_EQ(UrlDecode(UrlEncode("any: byte\x01\xFF")), "any: byte\x01\xFF");
}

TEST(MakeBoundary, Has27HyphensAndThreeHexGroups) {
    const std::regex form("-{27}[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string boundary = MakeBoundary();
        EXPECT_TRUE(std::regex_match(boundary, form)) << boundary;
        seen.insert(boundary);
    }
    EXPECT_GT(seen.size(), 1u);
}

TEST(MultipartParts, CarryTheSemicolonAfterEachName) {
    EXPECT_EQ(FieldPart("B", "name", "va\r\nlue"),
              "--B\r\nContent-Disposition: form-data; name=\"name\";\r\n\r\nva\r\nlue\r\n");
    EXPECT_EQ(FilePartHead("B", "data", "a.zip"),
              "--B\r\nContent-Disposition: form-data; name=\"data\"; filename=\"a.zip\";\r\n"
              "Content-Type: application/octet-stream\r\n\r\n");
    EXPECT_EQ(FilePartHead("B", "file", ""),
              "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"\";\r\n"
              "Content-Type: application/octet-stream\r\n\r\n");
    EXPECT_EQ(ClosingBoundary("B"), "--B--\r\n");
}

TEST(PlainUploadBody, NumbersFilesByTheirPlaceAndSkipsMissingOnes) {
    rudevudid::testing::TempFolder folder;
    const std::string first = folder.Write("report.txt", "report");
    const std::string third = folder.Write("BugReport.zip", std::string("PK\0\1", 4));
    const UploadFiles files{{"a.txt", "b.txt", "c.zip"}, {first, folder.Path() + "missing", third}};
    const RequestBody body = PlainUploadBody("B", {"station=01", "empty=", "novalue"}, files);
    const std::string expected = FieldPart("B", "station", "01") + FieldPart("B", "empty", "") +
                                 FieldPart("B", "novalue", "") +
                                 FilePartHead("B", "rd_upload_file_0", "a.txt") + "report\r\n" +
                                 FilePartHead("B", "rd_upload_file_2", "c.zip") +
                                 std::string("PK\0\1", 4) + "\r\n--B--\r\n";
    EXPECT_EQ(body.Bytes(), expected);
    EXPECT_EQ(body.Size(), expected.size());
}

TEST(RequestBody, ReadsItsFilesWhenAskedAndNoticesAChangedFile) {
    rudevudid::testing::TempFolder folder;
    const std::string path = folder.Write("BugReport.zip", "0123456789");
    RequestBody body;
    body.AppendText("head;");
    EXPECT_TRUE(body.AppendFile(path));
    EXPECT_FALSE(body.AppendFile(folder.Path() + "missing"));
    EXPECT_FALSE(body.AppendFile(folder.Path()));
    body.AppendText(";tail");
    EXPECT_EQ(body.Size(), 20u);
    EXPECT_EQ(body.Pieces().size(), 3u);
    EXPECT_EQ(body.Bytes(), "head;0123456789;tail");
    folder.Write("BugReport.zip", "0123");
    EXPECT_EQ(body.Bytes(), "");
}

}  // namespace
}  // namespace rudevudid::delivery

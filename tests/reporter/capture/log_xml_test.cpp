/*
 * Tests the XML form of logs. TLogFile::LogXml is compared whole with expected documents in the
 * fixtures folder. AddCallStackXml and AddGeneralXml each fill a TXMLItem root from one part of a
 * report, and its AsText output is compared. The checks cover parts that depend on an entry's
 * version, nested call-stack threads, multi-line values and names restored by an optional
 * ProtectedNameDecoder.
 */
#include "reporter/handling/log/log_xml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "reporter/base/xml/xml_item.h"
#include "reporter/handling/log/log_file.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::capture {
namespace {

using rudevudid::testing::ReadAll;
using rudevudid::testing::TempFolder;

std::string FixturePath(const std::string& name) {
    return (std::filesystem::path(__FILE__).parent_path() / "fixtures" / name).string();
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The expected documents were checked line by line against the fixtures' report texts.
TEST(LogXml, WholeLogsGiveTheirDocuments) {
    static constexpr const char* kLogs[] = {"two_entries", "old_version"};
    for (const char* name : kLogs) {
        SCOPED_TRACE(name);
        const TLogFile log(FixturePath(std::string(name) + ".rdl"), true);
        EXPECT_EQ(log.LogXml(), ReadAll(FixturePath(std::string(name) + ".xml")));
    }
}

// A current entry gives Process and Assembler elements and 64-bit register names. The old one
// gives empty Processes and Assembler elements, a HoToReproduce text with CRLF encoded, and 32-bit
// register names.
TEST(LogXml, PartsDependOnTheEntryVersion) {
    const std::string current = TLogFile(FixturePath("two_entries.rdl"), true).LogXml();
    EXPECT_TRUE(Contains(current, "<Process ID=\"1\""));
    EXPECT_TRUE(Contains(current, "Command=\"mov eax, [rax]\" Comment=\"&#060;-- EXCEPTION\""));
    EXPECT_FALSE(Contains(current, "HoToReproduce"));
    // The register shown as "????" has no attribute.
    EXPECT_TRUE(Contains(current, "<Registers RAX=\"0000000000000000\" RCX="));

    const std::string old = TLogFile(FixturePath("old_version.rdl"), true).LogXml();
    EXPECT_TRUE(Contains(old, "<Processes/>"));
    EXPECT_TRUE(Contains(old, "<Assembler/>"));
    EXPECT_TRUE(Contains(old, "<HoToReproduce Text=\"Open the order.&#013;&#010;Print it.\"/>"));
    EXPECT_TRUE(Contains(old, "<Registers EAX=\"00000001\" ECX="));
}

// A log file that does not exist loads as empty, and its document is just the Doc element. SaveXml
// writes that text even for a log opened with true.
TEST(LogXml, AnEmptyLogIsAnEmptyDocument) {
    TempFolder folder;
    const TLogFile log(folder.Path() + "none.rdl", true);
    EXPECT_EQ(log.LogXml(), "<Doc>\r\n</Doc>\r\n");
    log.SaveXml(folder.Path() + "none.xml");
    EXPECT_EQ(ReadAll(folder.Path() + "none.xml"), "<Doc>\r\n</Doc>\r\n");
}

// "*" marks the exception thread, "[Main]" sets MainThread, and "7[2]" splits into Number 7 and
// Offset 2. Here the calling thread nests inside the exception thread. The running thread, which
// follows the blank row, is placed beside it at the root.
TEST(LogXml, CallStackThreadsNestAsTheirHeadersSay) {
    const std::string table =
        "-----\r\n"
        "|Address|Module|Unit|Class|Procedure|Line|\r\n"
        "-----\r\n"
        "|*Exception Thread: ID=1; Priority=High; Class=TMain; [Main]|\r\n"
        "|-----|\r\n"
        "|1|m|u|c|p|7[2]|\r\n"
        "|-----|\r\n"
        "|Calling Thread: ID=2; Priority=Normal; Class=|\r\n"
        "|-----|\r\n"
        "|2|m|u|c|q||\r\n"
        "|-----|\r\n"
        "|     |\r\n"
        "|Running Thread: ID=3; Priority=Low; Class=|\r\n"
        "|-----|\r\n"
        "|3|m|u|c|r|9|\r\n"
        "-----";
    TXMLItem root("CallStack");
    AddCallStackXml(root, table, "6.0.6");
    EXPECT_EQ(
        root.AsText(),
        "<CallStack>\r\n"
        "  <ExceptionThread ID=\"1\" Priority=\"High\" Class=\"TMain\" MainThread=\"True\">\r\n"
        "    <Line Address=\"1\" Module=\"m\" Unit=\"u\" Class=\"c\" Procedure=\"p\" "
        "Number=\"7\" Offset=\"2\"/>\r\n"
        "    <CallingThread ID=\"2\" Priority=\"Normal\" Class=\"\" MainThread=\"False\">\r\n"
        "      <Line Address=\"2\" Module=\"m\" Unit=\"u\" Class=\"c\" Procedure=\"q\" "
        "Number=\"\" Offset=\"\"/>\r\n"
        "    </CallingThread>\r\n"
        "  </ExceptionThread>\r\n"
        "  <RunningThread ID=\"3\" Priority=\"Low\" Class=\"\" MainThread=\"False\">\r\n"
        "    <Line Address=\"3\" Module=\"m\" Unit=\"u\" Class=\"c\" Procedure=\"r\" "
        "Number=\"9\" Offset=\"\"/>\r\n"
        "  </RunningThread>\r\n"
        "</CallStack>\r\n");
}

// Later lines of a value are joined back with CRLF, written as &#013;&#010;. ":_" becomes ": "
// again and "." an empty line again, so the XML holds the unescaped value.
TEST(LogXml, GeneralValuesKeepTheirLaterLines) {
    const std::string general =
        "RudevuDid 6.0.6\r\n"
        "\r\n"
        "Exception:\r\n"
        "-------------------\r\n"
        "  2.6 Message: Failed:_\r\n"
        "               Details:\r\n"
        "               .\r\n"
        "               end.\r\n"
        "  2.7 ID     : 12";
    TXMLItem root("General");
    AddGeneralXml(root, general);
    EXPECT_EQ(root.AsText(),
              "<General>\r\n"
              "  <Group ID=\"2\" Label=\"Exception\">\r\n"
              "    <Line ID=\"2.6\" Label=\"Message\" "
              "Value=\"Failed: &#013;&#010;Details:&#013;&#010;&#013;&#010;end.\"/>\r\n"
              "    <Line ID=\"2.7\" Label=\"ID\" Value=\"12\"/>\r\n"
              "  </Group>\r\n"
              "</General>\r\n");
}

// With a decoder, "?p" units get ".pas" and "?c" units ".cpp". A decoded "TJob.Run" fills an empty
// class and the procedure, and "@Print" becomes "_Print". The third row's procedure decodes to
// text that is no name, so that row keeps its encoded cells, unit included. Without a decoder
// every cell stays as written.
TEST(LogXml, ProtectedNamesAreRestoredOnlyAsNames) {
    const std::string table =
        "-----\r\n"
        "|Address|Module|Unit|Class|Procedure|Line|\r\n"
        "-----\r\n"
        "|1|m|?pAAA||xBBB|1|\r\n"
        "|2|m|?cAAA|xDDD|xEEE|2|\r\n"
        "|3|m|?cAAA||xCCC|3|\r\n"
        "-----";
    // Returns "" for any part it does not know.
    const ProtectedNameDecoder decoder = [](std::string_view encoded) -> std::string {
        if (encoded == "AAA")
            return "print_job";
        if (encoded == "BBB")
            return "TJob.Run";
        if (encoded == "CCC")
            return "bad name!";
        if (encoded == "DDD")
            return "TOrder";
        if (encoded == "EEE")
            return "@Print";
        return "";
    };
    TXMLItem root("CallStack");
    AddCallStackXml(root, table, "6.0.6", decoder);
    const std::string xml = root.AsText();
    EXPECT_NE(xml.find("Unit=\"print_job.pas\" Class=\"TJob\" Procedure=\"Run\""),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("Unit=\"print_job.cpp\" Class=\"TOrder\" Procedure=\"_Print\""),
              std::string::npos);
    EXPECT_NE(xml.find("Unit=\"?cAAA\" Class=\"\" Procedure=\"xCCC\""), std::string::npos);

    TXMLItem plain("CallStack");
    AddCallStackXml(plain, table, "6.0.6");
    EXPECT_NE(plain.AsText().find("Unit=\"?pAAA\" Class=\"\" Procedure=\"xBBB\""),
              std::string::npos);
}

}  // namespace
}  // namespace rudevudid::capture

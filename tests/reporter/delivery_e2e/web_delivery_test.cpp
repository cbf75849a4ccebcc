// A program carrying the reporter fails, and its report reaches a real web server: as an upload
// to a receiver and as a bug filed in a stand-in tracker, then counted there when it comes back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "reporter/delivery/web/web_test_servers.h"
#include "reporter/delivery_e2e/e2e_support.h"

namespace rudevudid::e2e {
namespace {

using delivery::testing::PythonServer;
using emitdav::testes::LerTudo;

TEST(WebDelivery, TheReceiverGetsTheReportFile) {
    FailingRun run;
    const std::string store = run.folder.Caminho() + "store/";
    std::filesystem::create_directories(store);
    PythonServer receiver("receiver.py", {"--store", store}, run.folder.Caminho() + "server.log");
    ASSERT_NE(receiver.port, 0) << LerTudo(run.folder.Caminho() + "server.log");

    const auto result =
        run.Run({"WebMethod=1", "WebUrl=http://127.0.0.1/reports",
                 "WebPort=" + std::to_string(receiver.port), "DialogKind=0", "SendFlags=1"},
                "main");

    EXPECT_EQ(result.status, 1) << result.erros;
    EXPECT_NE(result.saida.find("action 6 true\naction 7 true\n"), std::string::npos)
        << result.saida;
    const std::string head = LerTudo(store + "1.head");
    EXPECT_EQ(head.rfind("POST /reports\n", 0), 0u) << head;
    // Web delivery always carries the report file, packed into the archive.
    const std::string body = LerTudo(store + "1.body");
    const std::size_t archive = body.find("\r\n\r\nPK\x03\x04");
    ASSERT_NE(archive, std::string::npos) << result.erros;
    const std::size_t end = body.find("\r\n--", archive + 4);
    ASSERT_NE(end, std::string::npos);
    const auto entries =
        ArchiveEntries(body.substr(archive + 4, end - archive - 4), run.folder.Caminho());
    ASSERT_EQ(entries.count("counter.rdl"), 1u);
    EXPECT_NE(entries.at("counter.rdl").find("Label printer jammed."), std::string::npos);
    EXPECT_EQ(run.LeftInTemp(), std::vector<std::string>{});
}

TEST(WebDelivery, TheTrackerFilesTheBugAndCountsItWhenItComesBack) {
    emitdav::testes::PastaTemporaria folder;
    const std::string state = folder.Caminho() + "tracker.json";
    std::ofstream(state) << R"({"bugs": {}, "fail": ""})";
    PythonServer tracker("trackers.py", {"--kind", "mantis", "--state", state},
                         folder.Caminho() + "server.log");
    ASSERT_NE(tracker.port, 0) << LerTudo(folder.Caminho() + "server.log");
    const std::vector<std::string> options = {"WebMethod=6",
                                              "WebUrl=http://127.0.0.1/mantis",
                                              "WebPort=" + std::to_string(tracker.port),
                                              "TrackerUserId=reporter",
                                              "TrackerPassword=s3cret",
                                              "TrackerProject=Pharmacy",
                                              "TrackerCategory=Crashes",
                                              "TrackerAssignTo=Ana Souza",
                                              "DialogKind=0"};

    static constexpr const char* kCounts[] = {" - 1]: ", " - 2]: "};
    for (const char* count : kCounts) {
        SCOPED_TRACE(count);
        FailingRun run;
        const auto result = run.Run(options, "main");
        EXPECT_EQ(result.status, 1) << result.erros;
        const std::string bugs = LerTudo(state);
        EXPECT_NE(bugs.find(count), std::string::npos) << bugs << result.erros;
        EXPECT_NE(bugs.find(" (std::runtime_error)"), std::string::npos) << bugs;
    }
    EXPECT_NE(LerTudo(state).find("\"504b0304"), std::string::npos);  // the archive attached
    EXPECT_EQ(LerTudo(state + ".errors"), "");
}

}  // namespace
}  // namespace rudevudid::e2e

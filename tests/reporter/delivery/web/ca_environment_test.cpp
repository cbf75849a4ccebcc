// The authority named by RUDEVUDID_CA_FILE is trusted beside the system's trust store. The
// variable is read once per process, so this program has this one test and nothing before it
// reads the transport settings.
#include <gtest/gtest.h>

#include <cstdlib>

#include "reporter/delivery/web/web_fixture.h"
#include "reporter/delivery/web/web_test_servers.h"
#include "reporter/outputs/web/web_upload.h"
#include "reporter/support/temp_folder.h"

namespace rudevudid::delivery {
namespace {

using rudevudid::testing::ReadAll;

TEST(CaEnvironment, TheNamedAuthorityIsTrusted) {
    rudevudid::testing::TempFolder folder;
    const std::string log = folder.Path() + "servers.log";
    ASSERT_TRUE(testing::MakeCertificates(folder.Path())) << ReadAll(log);
    testing::PythonServer receiver(
        "receiver.py",
        {"--store", testing::MakeFolder(folder.Path() + "store"), "--cert",
         folder.Path() + "server.crt", "--key", folder.Path() + "server.key"},
        log);
    ASSERT_NE(receiver.port, 0) << ReadAll(log);
    ::setenv("RUDEVUDID_CA_FILE", (folder.Path() + "ca.crt").c_str(), 1);

    const std::string file = folder.Write("BugReport.zip", "PK");
    const UploadResult result =
        UploadHttp("127.0.0.1", static_cast<std::uint16_t>(receiver.port), "upload", "", "", true,
                   {}, UploadFiles{{"BugReport.zip"}, {file}}, InternetProxy{}, {});
    EXPECT_EQ(result.code, 0) << result.errorText;
    EXPECT_EQ(CurrentInternetSettings().extraCaFile, folder.Path() + "ca.crt");
    ::unsetenv("RUDEVUDID_CA_FILE");
}

}  // namespace
}  // namespace rudevudid::delivery

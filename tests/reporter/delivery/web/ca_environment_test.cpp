// The authority named by RUDEVUDID_CA_FILE is trusted beside the system's trust store. The
// variable is read once per process, so this program has this one test and nothing before it
// reads the transport settings.
#include <gtest/gtest.h>

#include <cstdlib>

#include "reporter/delivery/web/web_fixture.h"
#include "reporter/delivery/web/web_test_servers.h"
#include "reporter/delivery/web/web_upload.h"
#include "support/pasta_temporaria.h"

namespace rudevudid::delivery {
namespace {

using emitdav::testes::LerTudo;

TEST(CaEnvironment, TheNamedAuthorityIsTrusted) {
    emitdav::testes::PastaTemporaria folder;
    const std::string log = folder.Caminho() + "servers.log";
    ASSERT_TRUE(testing::MakeCertificates(folder.Caminho())) << LerTudo(log);
    testing::PythonServer receiver(
        "receiver.py",
        {"--store", testing::MakeFolder(folder.Caminho() + "store"), "--cert",
         folder.Caminho() + "server.crt", "--key", folder.Caminho() + "server.key"},
        log);
    ASSERT_NE(receiver.port, 0) << LerTudo(log);
    ::setenv("RUDEVUDID_CA_FILE", (folder.Caminho() + "ca.crt").c_str(), 1);

    const std::string file = folder.Escrever("BugReport.zip", "PK");
    const UploadResult result =
        UploadHttp("127.0.0.1", static_cast<std::uint16_t>(receiver.port), "upload", "", "", true,
                   {}, UploadFiles{{"BugReport.zip"}, {file}}, InternetProxy{}, {});
    EXPECT_EQ(result.code, 0) << result.errorText;
    EXPECT_EQ(CurrentInternetSettings().extraCaFile, folder.Caminho() + "ca.crt");
    ::unsetenv("RUDEVUDID_CA_FILE");
}

}  // namespace
}  // namespace rudevudid::delivery

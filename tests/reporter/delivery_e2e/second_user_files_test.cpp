// Another user of the same machine plants links, files and a FIFO in the temporary folder that
// a user's failing program shares with everybody, under the names its report files carry and
// names like those of its private folders, before and while the program fails: nothing of the
// user's is read, changed or sent elsewhere, nothing hangs, and the report arrives whole.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "reporter/delivery/mail/mail_test_servers.h"
#include "reporter/delivery_e2e/e2e_support.h"
#include "reporter/support/local_user.h"

namespace rudevudid::e2e {
namespace {

namespace fs = std::filesystem;
using delivery::testing::SmtpTestServer;
using rudevudid::testing::LocalUser;
using rudevudid::testing::ReadAll;
using rudevudid::testing::TempFolder;

// Run as the other user before the program starts: `shared victimFile victimHome`.
constexpr const char* kPlantBefore = R"(
import os, sys
shared, victim_file, victim_home = sys.argv[1:4]
def put(name, text):
    with open(os.path.join(shared, name), "w") as f:
        f.write(text)
    os.chmod(os.path.join(shared, name), 0o666)
put("counter.rdl", "FAKE REPORT")
put("Screenshot.png", "FAKE PICTURE")
os.symlink(victim_file, os.path.join(shared, "counter.xml"))
os.symlink(os.path.join(victim_home, "page.html"), os.path.join(shared, "LastHTMLPage.html"))
os.mkfifo(os.path.join(shared, "BugReport.zip"), 0o666)
for guess in ("AAAAAA", "000000", "report", "XXXXXX"):
    os.symlink(victim_home, os.path.join(shared, "rudevudid-report-" + guess))
)";

// Run as the other user while the program fails: keeps trying to plant the report's names in
// every folder that appears in the shared one, and to move such folders away, until told to
// stop; then prints how many tries succeeded and how many such folders it saw.
constexpr const char* kPlantWhile = R"(
import os, signal, sys, time
shared, victim_file = sys.argv[1:3]
planted = set(os.listdir(shared))
done = 0
seen = set()
def stop(*_):
    print(done, len(seen), flush=True)
    sys.exit(0)
signal.signal(signal.SIGTERM, stop)
open(os.path.join(shared, "attacker-ready"), "w").close()
names = ("BugReport.zip", "Screenshot.png", "counter.rdl", "counter.xml")
while True:
    for entry in os.listdir(shared):
        if entry in planted or entry == "attacker-ready":
            continue
        folder = os.path.join(shared, entry)
        seen.add(entry)
        for name in names:
            try:
                os.symlink(victim_file, os.path.join(folder, name))
                done += 1
            except OSError:
                pass
        try:
            os.rename(folder, folder + "-moved")
            done += 1
        except OSError:
            pass
    time.sleep(0.001)
)";

void GiveTo(const std::string& path, const LocalUser& user) {
    ASSERT_EQ(::chown(path.c_str(), user.Identity().uid, user.Identity().gid), 0) << path;
}

TEST(SecondUserFiles, NothingPlantedInTheSharedFolderReachesTheUsersReport) {
    LocalUser victim;
    LocalUser attacker;
    SmtpTestServer server;

    // The machine's temporary folder, as /tmp is: everybody writes, nobody removes another's.
    TempFolder shared;
    fs::permissions(shared.Path(), fs::perms::all | fs::perms::sticky_bit);
    const std::string home = victim.Identity().home;
    const std::string precious = home + "/precious.txt";
    std::ofstream(precious) << "the user's own file";
    GiveTo(precious, victim);

    auto planting = rudevudid::testing::RunProcess(
        "/usr/bin/python3", {"-c", kPlantBefore, shared.Path(), precious, home}, shared.Path(), {},
        60, attacker.Identity());
    ASSERT_EQ(planting.status, 0) << planting.errors;
    rudevudid::testing::ChildProcess meddling("/usr/bin/python3",
                                              {"-c", kPlantWhile, shared.Path(), precious},
                                              shared.Path(), {}, attacker.Identity());
    for (int i = 0; i < 600 && !fs::exists(shared.Path() + "attacker-ready"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(fs::exists(shared.Path() + "attacker-ready"));
    std::vector<std::string> plantedNames;
    for (const auto& entry : fs::directory_iterator(shared.Path())) {
        plantedNames.push_back(entry.path().filename());
    }

    FailingRun run;
    fs::create_directories(run.TempFolder());
    GiveTo(run.folder.Path(), victim);
    const auto result =
        run.Start(
               {"MailMethod=2", "SmtpHost=127.0.0.1", "SmtpPort=" + std::to_string(server.Port()),
                "SenderAddress=counter@pharmacy.test", "MailRecipients=dev@mail.test",
                "MailSubject=EMITDAV failure", "DialogKind=0", "TerminateOperation=1",
                // The XML copy and the screenshot (none without a display) are asked for.
                "SendFlags=" + std::to_string(0x0001 | 0x0008 | 0x0010)},
               "main", {{"TMPDIR", shared.Path()}}, victim.Identity())
            .Wait(120);
    meddling.Signal(SIGTERM);
    const auto meddled = meddling.Wait(30);

    // The program ended on its own, its report sent: no FIFO held it up.
    EXPECT_EQ(result.status, 1) << result.errors;
    const auto mail = server.Mail(1, 30);
    ASSERT_TRUE(mail) << result.errors;
    ASSERT_EQ(mail->attachments.size(), 1u);
    EXPECT_EQ(mail->attachments[0].name, "BugReport.zip");
    const auto entries = ArchiveEntries(mail->attachments[0].content, run.folder.Path());
    ASSERT_EQ(entries.count("counter.rdl"), 1u);
    EXPECT_NE(entries.at("counter.rdl").find("Label printer jammed."), std::string::npos);
    EXPECT_EQ(entries.at("counter.rdl").find("FAKE"), std::string::npos);
    ASSERT_EQ(entries.count("counter.xml"), 1u);
    EXPECT_NE(entries.at("counter.xml").find("<Doc>"), std::string::npos);
    EXPECT_EQ(entries.at("counter.xml").find("the user's own file"), std::string::npos);
    EXPECT_EQ(entries.count("Screenshot.png"), 0u);
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_EQ(server.MailCount(), 1);

    // Nothing of the user's was changed through the links, nothing was planted in the
    // program's own folder, and the program left nothing behind.
    EXPECT_EQ(ReadAll(precious), "the user's own file");
    EXPECT_FALSE(fs::exists(home + "/page.html"));
    // The program's folder was there to be tried, and no try succeeded.
    EXPECT_EQ(meddled.output.substr(0, 2), "0 ") << meddled.output << meddled.errors;
    EXPECT_NE(meddled.output, "0 0\n") << "the program's folder was never seen";
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(shared.Path())) {
        left.push_back(entry.path().filename());
    }
    std::sort(left.begin(), left.end());
    std::sort(plantedNames.begin(), plantedNames.end());
    EXPECT_EQ(left, plantedNames);
    EXPECT_TRUE(fs::is_fifo(shared.Path() + "BugReport.zip"));
    EXPECT_EQ(ReadAll(shared.Path() + "counter.rdl"), "FAKE REPORT");
    // The user's log is the user's own.
    struct stat log {};
    ASSERT_EQ(::stat(run.LogFile().c_str(), &log), 0);
    EXPECT_EQ(log.st_uid, victim.Identity().uid);
    EXPECT_NE(ReadAll(run.LogFile()).find("Label printer jammed."), std::string::npos);
}

}  // namespace
}  // namespace rudevudid::e2e

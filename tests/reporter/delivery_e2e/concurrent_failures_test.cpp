// Programs of one machine that fail at the same moment share its temporary folder: each report
// must still reach the SMTP server whole and as its own program's.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>

#include "reporter/delivery/mail/mail_test_servers.h"
#include "reporter/delivery_e2e/e2e_support.h"

namespace rudevudid::e2e {
namespace {

using delivery::testing::ServerProcess;
using delivery::testing::SmtpTestServer;
using rudevudid::testing::TempFolder;

constexpr int kPrograms = 5;

// Holds every connection to the SMTP server until `count` programs have connected, then relays
// each to the server: every program has written and packed its report before any of them reads
// its archive to send it, as when they all fail at one moment.
constexpr const char* kGate = R"(
import asyncio, sys
count, target = int(sys.argv[1]), int(sys.argv[2])
arrived = 0
everyone = asyncio.Event()

async def pipe(reader, writer):
    try:
        while data := await reader.read(65536):
            writer.write(data)
            await writer.drain()
    finally:
        writer.close()

async def relay(reader, writer):
    global arrived
    arrived += 1
    if arrived >= count:
        everyone.set()
    try:
        await asyncio.wait_for(everyone.wait(), 120)
    except asyncio.TimeoutError:
        pass
    server_reader, server_writer = await asyncio.open_connection("127.0.0.1", target)
    await asyncio.gather(pipe(reader, server_writer), pipe(server_reader, writer))

async def main():
    server = await asyncio.start_server(relay, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()

asyncio.run(main())
)";

TEST(ConcurrentFailures, FiveProgramsFailingAtOnceEachSendTheirOwnWholeReport) {
    SmtpTestServer server;
    ServerProcess gate({"/usr/bin/python3", "-c", kGate, std::to_string(kPrograms),
                        std::to_string(server.Port())});
    const std::optional<std::string> gatePort = gate.Line(30);
    ASSERT_TRUE(gatePort) << "the gate did not start";

    // The temporary folder of the machine, shared by all, as /tmp is.
    TempFolder shared;
    std::filesystem::permissions(shared.Path(),
                                 std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    std::array<FailingRun, kPrograms> runs;
    std::vector<rudevudid::testing::ChildProcess> programs;
    for (int station = 0; station < kPrograms; ++station) {
        programs.push_back(runs[station].Start(
            {"MailMethod=2", "SmtpHost=127.0.0.1", "SmtpPort=" + *gatePort,
             "SenderAddress=counter@pharmacy.test", "MailRecipients=dev@mail.test",
             "MailSubject=Station " + std::to_string(station), "DialogKind=0",
             "TerminateOperation=1", "SendFlags=" + std::to_string(0x0008)},
            "main", {{"TMPDIR", shared.Path()}}));
    }
    for (int station = 0; station < kPrograms; ++station) {
        const auto result = programs[station].Wait(180);
        EXPECT_EQ(result.status, 1) << "station " << station << "\n" << result.errors;
    }

    std::set<std::string> subjects;
    for (int index = 1; index <= kPrograms; ++index) {
        SCOPED_TRACE(index);
        const auto mail = server.Mail(index, 30);
        ASSERT_TRUE(mail);
        const std::string subject = mail->headers.at("Subject");
        ASSERT_TRUE(subject.starts_with("Station ")) << subject;
        subjects.insert(subject);
        const int station = std::stoi(subject.substr(8));
        ASSERT_GE(station, 0);
        ASSERT_LT(station, kPrograms);
        ASSERT_EQ(mail->attachments.size(), 1u);
        // A whole archive (Python reads it), holding this program's report and log.
        const auto entries =
            ArchiveEntries(mail->attachments[0].content, runs[station].folder.Path());
        ASSERT_EQ(entries.size(), 2u);
        const std::string own = "MailSubject=" + subject;
        EXPECT_NE(entries.at("counter.rdl").find("Label printer jammed."), std::string::npos);
        EXPECT_NE(entries.at("counter.rdl").find(own), std::string::npos)
            << "another program's report:\n"
            << entries.at("counter.rdl");
        EXPECT_NE(entries.at("counter.xml").find(own), std::string::npos)
            << entries.at("counter.xml");
    }
    EXPECT_EQ(subjects.size(), static_cast<std::size_t>(kPrograms));
    EXPECT_EQ(server.MailCount(), kPrograms);
    EXPECT_TRUE(std::filesystem::is_empty(shared.Path()));
}

}  // namespace
}  // namespace rudevudid::e2e

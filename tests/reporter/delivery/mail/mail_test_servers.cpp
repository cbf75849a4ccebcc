/*
 * Runs helper servers for the mail tests as child processes and reads what they report.
 * ServerProcess forks and execs a program with its stdout on a pipe, hands out that output line by
 * line, and stops the child when destroyed. The SMTP, DNS and hostile DNS wrappers build command
 * lines, wait until the server announces or answers on a port, and then read its results. The SMTP
 * server's mails are read back from numbered files, and the hostile server's query lines are
 * collected. ScopedEnvironment sets a variable and restores its earlier state on destruction.
 */
#include "reporter/delivery/mail/mail_test_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace rudevudid::delivery::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// Whether a DNS server answers on the port: one query for a name it knows.
bool DnsAnswers(uint16_t port) {
    // Any datagram arriving within 500 ms counts as an answer, and its content is not checked. The
    // 500 ms wait also paces the caller's retry loop.
    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    static const char kQuery[] =
        "\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x04mail\x04test\x00\x00\x0f\x00\x01";
    ::sendto(socket, kQuery, sizeof kQuery - 1, 0, reinterpret_cast<sockaddr*>(&address),
             sizeof address);
    pollfd entry{socket, POLLIN, 0};
    char reply[512];
    const bool answered = ::poll(&entry, 1, 500) > 0 && ::recv(socket, reply, sizeof reply, 0) > 0;
    ::close(socket);
    return answered;
}

}  // namespace

ServerProcess::ServerProcess(const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // argv points into `arguments`, which stays alive across the fork, so the child's exec reads
    // valid strings.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid = ::fork();
    if (pid == 0) {
        // In the child, stdin and stderr go to /dev/null and stdout to the pipe's write end. The
        // dup2 copies do not carry O_CLOEXEC, so stdout survives the exec while the original pipe
        // descriptors close. If exec fails, _exit(127) leaves at once without running the parent's
        // copied cleanup.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(pipeEnds[1], 1);
        ::dup2(null, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    // The parent closes its own write end first, so read sees end of file once the child exits
    // instead of blocking on that open copy.
    output = pipeEnds[0];
}

ServerProcess::~ServerProcess() {
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        // SIGTERM comes first, then up to 10 seconds of checks every 20 ms. A child still alive
        // after that gets SIGKILL and a blocking wait, so it is reaped either way.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (output >= 0) {
        ::close(output);
    }
}

bool ServerProcess::Running() {
    int status = 0;
    // waitpid with WNOHANG returns 0 only while the child runs. Once the child has exited, this
    // call reaps it, and later calls fail and also give false.
    return pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0;
}

std::optional<std::string> ServerProcess::Line(int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        // A complete buffered line is returned before anything more is read, so several lines from
        // one read are handed out one per call.
        const std::size_t end = pending.find('\n');
        if (end != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd entry{output, POLLIN, 0};
        // Gives up when the deadline has passed, or when poll times out or fails. A trailing piece
        // without a newline stays in pending.
        if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            return std::nullopt;
        }
        char buffer[512];
        const ssize_t count = ::read(output, buffer, sizeof buffer);
        // A read of 0 means the child closed its stdout.
        if (count <= 0) {
            return std::nullopt;
        }
        pending.append(buffer, static_cast<std::size_t>(count));
    }
}

SmtpTestServer::SmtpTestServer(const std::string& mode, const std::string& user,
                               const std::string& password, const std::string& address) {
    std::vector<std::string> arguments = {
        "/usr/bin/python3", MAIL_TEST_SERVER_SCRIPT, "--mode",    mode,
        "--folder",         folder.Path(),           "--address", address};
    // Credentials are passed only when at least one of them is set, so an empty pair runs the
    // server without login.
    if (!user.empty() || !password.empty()) {
        arguments.insert(arguments.end(), {"--user", user, "--password", password});
    }
    process.emplace(arguments);
    // The script's first output line must be "PORT n". Up to 60 seconds are allowed for it to
    // start.
    const std::optional<std::string> line = process->Line(60);
    if (!line || !line->starts_with("PORT ")) {
        throw std::runtime_error("the test SMTP server did not start");
    }
    port = static_cast<uint16_t>(std::stoi(line->substr(5)));
}

int SmtpTestServer::MailCount() const {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        // Each stored mail has one .txt summary, so counting .txt files counts mails.
        count += entry.path().extension() == ".txt";
    }
    return count;
}

std::optional<ReceivedMail> SmtpTestServer::Mail(int index, int seconds) const {
    const std::string base = folder.Path() + std::to_string(index);
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    // Only the .txt file is waited for; the .eml raw text beside it is read afterwards.
    while (!std::filesystem::exists(base + ".txt")) {
        if (Clock::now() > deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ReceivedMail mail;
    mail.raw = ReadFile(base + ".eml");
    std::istringstream lines(ReadFile(base + ".txt"));
    for (std::string line; std::getline(lines, line);) {
        // Each summary line is a key, a blank and a value; a line without a blank gets an empty
        // value.
        const std::size_t blank = line.find(' ');
        const std::string key = line.substr(0, blank);
        const std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
        if (key == "mail_from") {
            mail.mailFrom = value;
        } else if (key == "rcpt") {
            mail.recipients.push_back(value);
        } else if (key == "login") {
            mail.login = value;
        } else if (key == "header") {
            const std::size_t colon = value.find(": ");
            // Headers split at the first ": ", and a repeated header keeps its last value.
            mail.headers[value.substr(0, colon)] = value.substr(colon + 2);
        } else if (key == "body") {
            mail.body = ReadFile(value);
        } else if (key == "attachment") {
            // An attachment value holds three tab-separated fields; the contents of the file named
            // by the last one become the attachment's data.
            const std::size_t tab1 = value.find('\t');
            const std::size_t tab2 = value.find('\t', tab1 + 1);
            mail.attachments.push_back({value.substr(0, tab1),
                                        value.substr(tab1 + 1, tab2 - tab1 - 1),
                                        ReadFile(value.substr(tab2 + 1))});
        }
    }
    return mail;
}

DnsTestServer::DnsTestServer() {
    // The port is free when chosen but may be taken before dnsmasq binds it: try a few.
    for (int attempt = 0; attempt < 5 && port == 0; ++attempt) {
        const uint16_t candidate = FreePort(true);
        process.emplace(std::vector<std::string>{
            "/usr/sbin/dnsmasq", "--port=" + std::to_string(candidate),
            "--listen-address=127.0.0.1", "--bind-interfaces", "--no-resolv", "--no-hosts",
            "--conf-file=/dev/null", "--keep-in-foreground",
            "--pid-file=" + folder.Path() + "dnsmasq.pid", "--mx-host=mail.test,localhost,10",
            "--host-record=nomx.test,127.0.0.1", "--host-record=localhost,127.0.0.1",
            "--local=/test/"});
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        // Polls until dnsmasq answers, exits or 30 seconds pass. Each DnsAnswers call waits up to
        // 500 ms, which keeps this loop from spinning.
        while (Clock::now() < deadline && process->Running()) {
            if (DnsAnswers(candidate)) {
                port = candidate;
                break;
            }
        }
        if (port == 0) {
            // Resetting destroys the ServerProcess, which stops the failed dnsmasq before the next
            // port is tried.
            process.reset();
        }
    }
    if (port == 0) {
        throw std::runtime_error("dnsmasq did not start");
    }
}

HostileDnsServer::HostileDnsServer(const std::string& mode,
                                   const std::map<std::string, std::string>& mx,
                                   const std::map<std::string, std::string>& a) {
    // The DNS script is looked up in the same folder as the SMTP test script.
    const std::string script =
        (std::filesystem::path(MAIL_TEST_SERVER_SCRIPT).parent_path() / "dns_test_server.py");
    std::vector<std::string> arguments = {"/usr/bin/python3", script, "--mode", mode};
    for (const auto& [name, exchange] : mx) {
        arguments.push_back("--mx=" + name + "=" + exchange);
    }
    for (const auto& [name, address] : a) {
        arguments.push_back("--a=" + name + "=" + address);
    }
    process.emplace(arguments);
    const std::optional<std::string> line = process->Line(60);
    if (!line || !line->starts_with("PORT ")) {
        throw std::runtime_error("the test DNS server did not start");
    }
    port = static_cast<uint16_t>(std::stoi(line->substr(5)));
}

const std::vector<HostileDnsServer::Query>& HostileDnsServer::Queries(std::size_t count,
                                                                      int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    // Queries accumulate in the member across calls, so `count` is a running total, not a number
    // of new queries. Each Line call gets at least one second, even near the deadline.
    while (queries.size() < count && Clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - Clock::now());
        const std::optional<std::string> line =
            process->Line(std::max(1, static_cast<int>(left.count())));
        if (!line) {
            break;
        }
        std::istringstream fields(*line);
        std::string word;
        unsigned id = 0;
        unsigned sourcePort = 0;
        Query query;
        // Lines that are not "QUERY id port name type" are skipped. The id and port are read as
        // unsigned and narrowed to 16 bits.
        if (fields >> word >> id >> sourcePort >> query.name >> query.type && word == "QUERY") {
            query.id = static_cast<uint16_t>(id);
            query.sourcePort = static_cast<uint16_t>(sourcePort);
            queries.push_back(query);
        }
    }
    return queries;
}

ScopedEnvironment::ScopedEnvironment(std::string variable, const std::string& value)
    : name(std::move(variable)) {
    // An unset variable leaves `old` empty, so destruction unsets it instead of setting it to an
    // empty string.
    if (const char* current = std::getenv(name.c_str())) {
        old = current;
    }
    ::setenv(name.c_str(), value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment() {
    if (old) {
        ::setenv(name.c_str(), old->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

}  // namespace rudevudid::delivery::testing

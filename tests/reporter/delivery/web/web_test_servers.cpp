#include "reporter/delivery/web/web_test_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace rudevudid::delivery::testing {

namespace {

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

pid_t Spawn(std::vector<std::string> argv, const std::string& logFile, int outputFd) {
    std::vector<char*> pointers = Pointers(argv);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        const int input = ::open("/dev/null", O_RDONLY);
        const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ::dup2(input, 0);
        ::dup2(outputFd >= 0 ? outputFd : log, 1);
        ::dup2(log, 2);
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    return child;
}

}  // namespace

ServerProcess::ServerProcess(const std::vector<std::string>& argv, const std::string& logFile) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    pid = Spawn(argv, logFile, pipeFds[1]);
    ::close(pipeFds[1]);
    output = pipeFds[0];
}

ServerProcess::~ServerProcess() {
    if (pid > 0) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    if (output >= 0) {
        ::close(output);
    }
}

std::string ServerProcess::FirstLine(int timeoutSeconds) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{output, POLLIN, 0};
        if (::poll(&ready, 1, 200) <= 0) {
            continue;
        }
        char c;
        if (::read(output, &c, 1) != 1) {
            return {};
        }
        if (c == '\n') {
            return line;
        }
        line += c;
    }
    return {};
}

std::string ServersFolder() {
    return WEB_TEST_SERVERS;
}

PythonServer::PythonServer(const std::string& script, const std::vector<std::string>& arguments,
                           const std::string& logFile)
    : process(
          [&] {
              std::vector<std::string> argv{"/usr/bin/python3", ServersFolder() + "/" + script};
              argv.insert(argv.end(), arguments.begin(), arguments.end());
              return argv;
          }(),
          logFile) {
    const std::string line = process.FirstLine();
    port = line.empty() ? 0 : std::stoi(line);
}

bool WaitForListener(int port, int timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool connected =
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (connected) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

bool RunProgram(const std::vector<std::string>& argv, const std::string& logFile) {
    const pid_t child = Spawn(argv, logFile, -1);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

bool MakeCertificates(const std::string& folder) {
    const std::string log = folder + "/openssl.log";
    const std::string openssl = "/usr/bin/openssl";
    {
        std::ofstream extensions(folder + "/server.ext");
        extensions << "subjectAltName=IP:127.0.0.1\n";
    }
    return RunProgram({openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                       folder + "/ca.key", "-out", folder + "/ca.crt", "-days", "2", "-subj",
                       "/CN=Web delivery test authority"},
                      log) &&
           RunProgram(
               {openssl, "req", "-newkey", "rsa:2048", "-nodes", "-keyout", folder + "/server.key",
                "-out", folder + "/server.csr", "-subj", "/CN=127.0.0.1"},
               log) &&
           RunProgram({openssl, "x509", "-req", "-in", folder + "/server.csr", "-CA",
                       folder + "/ca.crt", "-CAkey", folder + "/ca.key", "-CAcreateserial", "-out",
                       folder + "/server.crt", "-days", "2", "-extfile", folder + "/server.ext"},
                      log);
}

}  // namespace rudevudid::delivery::testing

#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "reporter/support/free_port.h"

namespace rudevudid::delivery::testing {

// A server process started by a test on 127.0.0.1, in a process group of its own, killed with
// everything it started when the object goes away (also when the test fails).
class ServerProcess {
  public:
    // Starts `argv` (argv[0] a full path) with its standard output on a pipe and its standard
    // error appended to `logFile`.
    ServerProcess(const std::vector<std::string>& argv, const std::string& logFile);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // The first line the server writes on its standard output; empty when none comes within
    // `timeoutSeconds` or the server ends first.
    std::string FirstLine(int timeoutSeconds = 60);

  private:
    pid_t pid = -1;
    int output = -1;
};

// The folder of the stand-in servers' Python scripts.
std::string ServersFolder();

// Starts /usr/bin/python3 with `script` of the servers folder and `arguments`, and waits for the
// port it announces; the port is 0 when it announced none.
struct PythonServer {
    PythonServer(const std::string& script, const std::vector<std::string>& arguments,
                 const std::string& logFile);
    ServerProcess process;
    int port = 0;
};

using rudevudid::testing::FreePort;
// Whether something accepts connections on 127.0.0.1:`port` within `timeoutSeconds`.
bool WaitForListener(int port, int timeoutSeconds = 60);

// Runs a program to its end; true when it exited with 0. Its output goes to `logFile`.
bool RunProgram(const std::vector<std::string>& argv, const std::string& logFile);

// A certificate authority and a server certificate for 127.0.0.1 signed by it, made with openssl
// in `folder`: ca.crt, server.crt, server.key. False when openssl failed.
bool MakeCertificates(const std::string& folder);

}  // namespace rudevudid::delivery::testing

// A CGI program that carries the reporter and fails on the request that asks for it, for the
// web error page's tests under a real web server (cgi_error_page_test.cpp).
//
// Query "fail": an exception leaves main in ChargePrescription. Any other query: a plain page.

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

[[gnu::noinline]] void ChargePrescription(const std::string& number) {
    throw std::runtime_error("Prescription <" + number + "> not found & \"gone\"");
}

}  // namespace

int main() {
    const char* query = std::getenv("QUERY_STRING");
    if (query != nullptr && std::string(query) == "fail") {
        ChargePrescription("42");
    }
    std::printf("Content-Type: text/plain\r\n\r\nprescription charged\n");
    return 0;
}

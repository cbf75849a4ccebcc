// A CGI program that carries the reporter and fails on the request that asks for it, for the
// web error page's tests under a real web server (cgi_error_page_test.cpp).
//
// Query "fail": an exception leaves main in ChargePrescription; "crash": a null pointer is
// written in PrintLabel. Any other query: a plain page.

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

[[gnu::noinline]] void ChargePrescription(const std::string& number) {
    throw std::runtime_error("Prescription <" + number + "> not found & \"gone\"");
}

int* volatile nowhere = nullptr;

// The fault must reach the processor, also in the sanitizer build.
[[gnu::noinline, gnu::no_sanitize("undefined")]] void PrintLabel() {
    *nowhere = 1;
}

}  // namespace

int main() {
    const std::string query = std::getenv("QUERY_STRING") ? std::getenv("QUERY_STRING") : "";
    if (query == "fail") {
        ChargePrescription("42");
    }
    if (query == "crash") {
        PrintLabel();
    }
    std::printf("Content-Type: text/plain\r\n\r\nprescription charged\n");
    return 0;
}

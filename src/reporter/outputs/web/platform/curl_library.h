#pragma once

#include <curl/curl.h>

namespace rudevudid::delivery {

// The libcurl entry points the web delivery calls. libcurl and the twenty-odd libraries it
// brings (TLS, Kerberos, LDAP, SSH...) are loaded when a report is first sent over the web, not
// at the start of every program that carries the reporter.
struct CurlLibrary {
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
    CURLcode (*easy_perform)(CURL* handle);
    CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...);
    void (*easy_reset)(CURL* handle);
    void (*easy_cleanup)(CURL* handle);
    const char* (*easy_strerror)(CURLcode code);
    curl_slist* (*slist_append)(curl_slist* list, const char* text);
    void (*slist_free_all)(curl_slist* list);
};

// libcurl, loaded and initialised on the first call and kept for the process; nullptr when it
// cannot be loaded or initialised (the delivery then fails as without a connection).
const CurlLibrary* LoadCurlLibrary();

}  // namespace rudevudid::delivery

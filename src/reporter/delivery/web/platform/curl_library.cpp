#include "reporter/delivery/web/platform/curl_library.h"

#include <dlfcn.h>

namespace rudevudid::delivery {
namespace {

template <typename Function>
bool Resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

}  // namespace

const CurlLibrary* LoadCurlLibrary() {
    static const CurlLibrary* const loaded = []() -> const CurlLibrary* {
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            return nullptr;
        }
        static CurlLibrary curl{};
        const bool complete = Resolve(library, "curl_global_init", curl.global_init) &&
                              Resolve(library, "curl_easy_init", curl.easy_init) &&
                              Resolve(library, "curl_easy_setopt", curl.easy_setopt) &&
                              Resolve(library, "curl_easy_perform", curl.easy_perform) &&
                              Resolve(library, "curl_easy_getinfo", curl.easy_getinfo) &&
                              Resolve(library, "curl_easy_reset", curl.easy_reset) &&
                              Resolve(library, "curl_easy_cleanup", curl.easy_cleanup) &&
                              Resolve(library, "curl_easy_strerror", curl.easy_strerror) &&
                              Resolve(library, "curl_slist_append", curl.slist_append) &&
                              Resolve(library, "curl_slist_free_all", curl.slist_free_all);
        if (!complete || curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            return nullptr;
        }
        return &curl;
    }();
    return loaded;
}

}  // namespace rudevudid::delivery

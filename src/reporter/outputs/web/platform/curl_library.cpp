/*
 * Loads libcurl on first use, binds the ten entry points of CurlLibrary and runs libcurl's global
 * initialisation. The function-local static runs the loader only once, even with several threads.
 * Its result, nullptr included, is returned on every later call without a retry.
 */
#include "reporter/outputs/web/platform/curl_library.h"

#include "reporter/base/platform/loaded_library.h"

namespace rudevudid::delivery {

const CurlLibrary* LoadCurlLibrary() {
    static const CurlLibrary* const loaded = []() -> const CurlLibrary* {
        // Kept for the process: a send may still be running while the program ends.
        const auto& library =
            *new capture::LoadedLibrary(capture::LoadedLibrary::Load("libcurl.so.4"));
        if (!library) {
            return nullptr;
        }
        // Static, so the returned pointer stays valid for the process. The && chain stops at the
        // first name that fails to bind, and global_init runs only after every entry point is
        // bound.
        static CurlLibrary curl{};
        const bool complete = library.Bind(curl.global_init, "curl_global_init") &&
                              library.Bind(curl.easy_init, "curl_easy_init") &&
                              library.Bind(curl.easy_setopt, "curl_easy_setopt") &&
                              library.Bind(curl.easy_perform, "curl_easy_perform") &&
                              library.Bind(curl.easy_getinfo, "curl_easy_getinfo") &&
                              library.Bind(curl.easy_reset, "curl_easy_reset") &&
                              library.Bind(curl.easy_cleanup, "curl_easy_cleanup") &&
                              library.Bind(curl.easy_strerror, "curl_easy_strerror") &&
                              library.Bind(curl.slist_append, "curl_slist_append") &&
                              library.Bind(curl.slist_free_all, "curl_slist_free_all");
        if (!complete || curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            return nullptr;
        }
        return &curl;
    }();
    return loaded;
}

}  // namespace rudevudid::delivery

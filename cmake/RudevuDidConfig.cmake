# The installed exception reporter. After find_package(RudevuDid), rudevudid_link(target)
# makes a program carry it (RudevuDidLink.cmake).
include(CMakeFindDependencyMacro)

# The system libraries the reporter's static libraries link, as the build tree found them.
find_dependency(Threads)
find_dependency(ZLIB)
find_dependency(nlohmann_json 3)
find_dependency(PkgConfig)
pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw libelf)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(XLIB REQUIRED IMPORTED_TARGET x11 xfixes xrandr)

include(${CMAKE_CURRENT_LIST_DIR}/RudevuDidTargets.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/RudevuDidLink.cmake)

# The installed exception reporter. After find_package(RudevuDid), rudevudid_link(target)
# makes a program carry it (RudevuDidLink.cmake).
#
# Components: Core, the reporter itself, always there, and Screenshot, the X11 grabber of the
# reports' screenshots. Without COMPONENTS a program gets both. A list without Screenshot
# (COMPONENTS Core) leaves X11 out: neither the build nor the program needs the X11 libraries,
# and the program reports without a picture. OPTIONAL_COMPONENTS Screenshot takes it where the
# X11 libraries are found.
include(CMakeFindDependencyMacro)

foreach(_rudevudid_component IN LISTS RudevuDid_FIND_COMPONENTS)
    if(NOT _rudevudid_component MATCHES "^(Core|Screenshot)$")
        set(RudevuDid_${_rudevudid_component}_FOUND FALSE)
        if(RudevuDid_FIND_REQUIRED_${_rudevudid_component})
            set(RudevuDid_FOUND FALSE)
            set(RudevuDid_NOT_FOUND_MESSAGE
                "RudevuDid has no component ${_rudevudid_component}: its components are Core "
                "and Screenshot.")
            return()
        endif()
    endif()
endforeach()

# The system libraries the reporter's static libraries link, as the build tree found them.
find_dependency(Threads)
find_dependency(ZLIB)
find_dependency(nlohmann_json 3)
find_dependency(PkgConfig)
pkg_check_modules(LIBDW REQUIRED IMPORTED_TARGET libdw libelf)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)

include(${CMAKE_CURRENT_LIST_DIR}/RudevuDidTargets.cmake)
set(RudevuDid_Core_FOUND TRUE)

if(NOT RudevuDid_FIND_COMPONENTS OR "Screenshot" IN_LIST RudevuDid_FIND_COMPONENTS)
    pkg_check_modules(XLIB QUIET IMPORTED_TARGET x11 xfixes xrandr)
    if(XLIB_FOUND)
        # rudevudid_link links the component whole when its target is there.
        include(${CMAKE_CURRENT_LIST_DIR}/RudevuDidScreenshotTargets.cmake)
        set(RudevuDid_Screenshot_FOUND TRUE)
    else()
        set(RudevuDid_Screenshot_FOUND FALSE)
        if(NOT RudevuDid_FIND_COMPONENTS OR RudevuDid_FIND_REQUIRED_Screenshot)
            set(RudevuDid_FOUND FALSE)
            set(RudevuDid_NOT_FOUND_MESSAGE
                "The Screenshot component needs the X11, XFixes and XRandR libraries "
                "(pkg-config x11 xfixes xrandr); COMPONENTS Core leaves it out.")
            return()
        endif()
    endif()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/RudevuDidLink.cmake)

# `cmake --install` of the reporter (component RudevuDid): its libraries, its tools and the
# CMake package with which another program finds an installed copy and carries it:
#     find_package(RudevuDid REQUIRED)
#     rudevudid_link(app)
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The libraries are rudevudid_live, rudevudid_leaks and everything of this tree they link.
rudevudid_libraries(rudevudid_libraries)

# The Screenshot component (the X11 grabber) has an export of its own, which
# RudevuDidConfig.cmake loads only for a program that asks for it: a program without it finds
# and links no X11 library.
list(REMOVE_ITEM rudevudid_libraries rudevudid_screenshot)
install(TARGETS rudevudid_screenshot EXPORT RudevuDidScreenshotTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT RudevuDid)
install(EXPORT RudevuDidScreenshotTargets NAMESPACE RudevuDid::
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/RudevuDid COMPONENT RudevuDid)

# The libraries name the source tree as their include folders; an installed copy has no source
# tree, so those hold for the build tree alone. An installed copy has the public header alone.
foreach(library IN LISTS rudevudid_libraries)
    get_target_property(folders ${library} INTERFACE_INCLUDE_DIRECTORIES)
    if(NOT folders)
        continue()
    endif()
    set(build_only "")
    foreach(folder IN LISTS folders)
        if(folder MATCHES "^\\$<")
            list(APPEND build_only "${folder}")
        else()
            list(APPEND build_only "$<BUILD_INTERFACE:${folder}>")
        endif()
    endforeach()
    set_property(TARGET ${library} PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${build_only}")
endforeach()

# The one public header, <rudevudid/rudevudid.h>: what a program calls of the reporter it carries.
install(FILES ${PROJECT_SOURCE_DIR}/src/reporter/include/rudevudid/rudevudid.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/rudevudid COMPONENT RudevuDid)
target_include_directories(rudevudid_live INTERFACE
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

set(rudevudid_tools rdstore rddebugdata rdopts rdsym rdlog rddisasm)
install(TARGETS ${rudevudid_libraries} ${rudevudid_tools} EXPORT RudevuDidTargets
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT RudevuDid
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT RudevuDid)

set(package_folder ${CMAKE_INSTALL_LIBDIR}/cmake/RudevuDid)
install(EXPORT RudevuDidTargets NAMESPACE RudevuDid:: DESTINATION ${package_folder}
    COMPONENT RudevuDid)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/RudevuDidConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
        ${CMAKE_CURRENT_LIST_DIR}/RudevuDidConfig.cmake
        ${CMAKE_CURRENT_LIST_DIR}/RudevuDidLink.cmake
        ${PROJECT_BINARY_DIR}/RudevuDidConfigVersion.cmake
    DESTINATION ${package_folder} COMPONENT RudevuDid)

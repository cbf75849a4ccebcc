# rudevudid_link(target [NO_LINE_TABLES] [OPTIONS Name=value...])
#
# Makes `target` (an executable or a shared library) carry the exception reporter; this is the
# whole recipe:
# - links rudevudid_live whole: nothing of the program refers to the reporter's start-up
#   constructor, which a plain static link would leave out;
# - links the Screenshot component (rudevudid_screenshot, the X11 grabber) whole when it is at
#   hand: inside this tree always, from an installed copy unless find_package(RudevuDid
#   COMPONENTS ...) leaves it out; without it the program takes no screenshots and needs no
#   X11 libraries;
# - puts the interposed runtime functions, the reporter's entries and the functions of its public
#   header <rudevudid/rudevudid.h> (whose folder the target gets with rudevudid_live) into the
#   program's dynamic symbol table, so that the runtime libraries and the program's own
#   libraries reach them;
# - links the leak-tracking memory manager whole and exports its allocation functions, which
#   replace glibc's for the whole process; they only track when the stored block turns tracking
#   on (rdstore --leak-flags), and a sanitizer build (SANITIZE) leaves them out;
# - builds the program with frame pointers, which the reporter's recorded stacks follow;
# - compiles the target's own sources with line tables (-g1: lines, functions and inlined calls,
#   no variables or types), so that a Release build or one without a build type reports file
#   and line too, unless its build already chooses a debug level (any -g option, -g0 included,
#   in CMAKE_<LANG>_FLAGS, those of the build type, or the target's compile options given
#   before this call); NO_LINE_TABLES leaves the flags alone;
# - after each link, runs the build step: rddebugdata turns the program's DWARF into its own
#   line tables (a program without DWARF gets the functions of its symbol table, with a
#   warning, and its stacks name functions without lines), and rdstore writes the stored block
#   (the default options changed by the OPTIONS given, in the `rdopts` form, and those line
#   tables) into an RDDATA section, and the program's version (its VERSION property, else
#   PROJECT_VERSION) into RDVERSION. Without a stored block the reporter stays inert.
#
# Works the same inside this tree, in a project that adds it with add_subdirectory, and with
# an installed copy found by find_package(RudevuDid): each provides the RudevuDid:: targets.
#
# A shared library carries a copy of its own, with its own stored block (options and line
# tables): loaded into a program that carries the reporter too, it forwards its exceptions to
# the program's reporter, which handles them once, with the library's options; loaded into any
# other program it reports alone (docs/reporter-adoption.md). The leak manager is a program's
# choice and not linked into a library.

# The event entries that every module carrying the reporter exports (module_entries.h).
set(_RUDEVUDID_EVENT_ENTRIES RudevuDid_ExceptionNotifyEvent RudevuDid_HandledExceptionNotifyEvent
    RudevuDid_ExceptionActionNotifyEvent RudevuDid_ExceptionErrorNotifyEvent
    RudevuDid_CustomDataRequestEventEx RudevuDid_AttachedFilesRequestEvent
    RudevuDid_CustomButtonClickEvent)

# The functions of the public header <rudevudid/rudevudid.h>, exported by a program so that its
# libraries reach its reporter.
set(_RUDEVUDID_HEADER_ENTRIES rudevudid_version rudevudid_report_current_exception
    rudevudid_report_exception rudevudid_add_listener rudevudid_remove_listener
    rudevudid_add_custom_data rudevudid_add_attached_file rudevudid_get_option
    rudevudid_set_option rudevudid_last_error)

# The file names of the reporter's static libraries that rudevudid_live and the Screenshot
# component bring along (targets of this tree, or RudevuDid:: targets of an installed copy), but
# for its entries: what a library hides.
function(_rudevudid_hidden_archives out)
    set(found "")
    set(names "")
    set(pending rudevudid_live)
    if(TARGET RudevuDid::rudevudid_screenshot)
        list(APPEND pending rudevudid_screenshot)
    endif()
    while(pending)
        list(POP_FRONT pending name)
        if(name IN_LIST found)
            continue()
        endif()
        list(APPEND found ${name})
        set(library RudevuDid::${name})
        if(NOT TARGET ${library})
            set(library ${name})
        endif()
        get_target_property(aliased ${library} ALIASED_TARGET)
        if(aliased)
            set(library ${aliased})
        endif()
        if(NOT name STREQUAL "rudevudid_entries")
            list(APPEND names "$<TARGET_FILE_NAME:${library}>")
        endif()
        get_target_property(dependencies ${library} INTERFACE_LINK_LIBRARIES)
        foreach(dependency IN LISTS dependencies)
            if(dependency MATCHES "^(\\$<LINK_ONLY:)?(RudevuDid::)?(rudevudid_[a-z_]+)>?$")
                set(dependency ${CMAKE_MATCH_3})
                if(TARGET RudevuDid::${dependency} OR TARGET ${dependency})
                    list(APPEND pending ${dependency})
                endif()
            endif()
        endforeach()
    endwhile()
    list(JOIN names ":" names)
    set(${out} "${names}" PARENT_SCOPE)
endfunction()

# The compile option that gives `target`'s sources of `language` line tables, for each build
# type whose flags do not already choose a debug level.
function(_rudevudid_line_tables target language)
    if(CMAKE_CONFIGURATION_TYPES)
        set(configurations ${CMAKE_CONFIGURATION_TYPES})
    elseif(CMAKE_BUILD_TYPE)
        set(configurations ${CMAKE_BUILD_TYPE})
    else()
        # No build type: the plain flags alone.
        set(configurations NONE)
    endif()
    foreach(configuration IN LISTS configurations)
        string(TOUPPER "${configuration}" upper)
        set(flags "${CMAKE_${language}_FLAGS} ${CMAKE_${language}_FLAGS_${upper}}")
        if(flags MATCHES "(^| )-g")
            continue()
        endif()
        if(configuration STREQUAL "NONE")
            set(condition "$<COMPILE_LANGUAGE:${language}>")
        else()
            set(condition "$<AND:$<COMPILE_LANGUAGE:${language}>,$<CONFIG:${configuration}>>")
        endif()
        target_compile_options(${target} PRIVATE "$<${condition}:-g1>")
    endforeach()
endfunction()

function(rudevudid_link target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "NO_LINE_TABLES" "" "OPTIONS")
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "rudevudid_link: unexpected arguments: ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    foreach(needed RudevuDid::rudevudid_live RudevuDid::rudevudid_entries RudevuDid::rdstore
            RudevuDid::rddebugdata)
        if(NOT TARGET ${needed})
            message(FATAL_ERROR "rudevudid_link: ${needed} is not defined: add the reporter "
                "with add_subdirectory or find_package(RudevuDid) first")
        endif()
    endforeach()

    get_target_property(type ${target} TYPE)
    target_link_libraries(${target} PRIVATE
        "$<LINK_LIBRARY:WHOLE_ARCHIVE,RudevuDid::rudevudid_live>")
    # The entries come with rudevudid_live; nothing refers to them but other modules, so a
    # hidden symbol of theirs is named.
    target_link_options(${target} PRIVATE "LINKER:--undefined=RudevuDidModuleEntriesLinked")
    target_compile_options(${target} PRIVATE -fno-omit-frame-pointer)
    # A -g among the target's options so far (its own, or its folder's add_compile_options)
    # chooses the level: ours would come after it and win.
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(NOT ARG_NO_LINE_TABLES AND NOT options MATCHES "(^|;|:)-g")
        foreach(language C CXX)
            _rudevudid_line_tables(${target} ${language})
        endforeach()
    endif()
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
        # A library keeps its copy of the reporter to itself: every archive of the reporter but
        # its entries is hidden, so the library's calls stay in its copy (its throw hook
        # included) and another module's copy, perhaps of another version, never binds to it.
        _rudevudid_hidden_archives(names)
        target_link_options(${target} PRIVATE "LINKER:--exclude-libs,${names}")
    else()
        foreach(symbol __cxa_throw __cxa_end_catch pthread_create
                ExceptionManager RudevuDid_CallCreateThread RudevuDid_CallExitThread
                RudevuDid_CallGeneralRaise ${_RUDEVUDID_EVENT_ENTRIES}
                ${_RUDEVUDID_HEADER_ENTRIES})
            target_link_options(${target} PRIVATE "LINKER:--export-dynamic-symbol=${symbol}")
        endforeach()
    endif()

    # The Screenshot component, where it is at hand: always inside this tree, from an installed
    # copy when find_package(RudevuDid) asked for it. Nothing names its X11 grabber, which
    # replaces the package's default that has none; so it is linked whole.
    if(TARGET RudevuDid::rudevudid_screenshot)
        target_link_libraries(${target} PRIVATE
            "$<LINK_LIBRARY:WHOLE_ARCHIVE,RudevuDid::rudevudid_screenshot>")
    endif()

    # The leak manager replaces the allocator of the whole process: a program's choice only.
    if(TARGET RudevuDid::rudevudid_leaks AND NOT SANITIZE AND type STREQUAL "EXECUTABLE")
        target_link_libraries(${target} PRIVATE
            "$<LINK_LIBRARY:WHOLE_ARCHIVE,RudevuDid::rudevudid_leaks>")
        foreach(symbol malloc free calloc realloc reallocarray memalign aligned_alloc
                posix_memalign valloc pvalloc malloc_usable_size _Znwm _Znam _ZnwmRKSt9nothrow_t
                _ZnamRKSt9nothrow_t _ZnwmSt11align_val_t _ZnamSt11align_val_t
                _ZnwmSt11align_val_tRKSt9nothrow_t _ZnamSt11align_val_tRKSt9nothrow_t _ZdlPv
                _ZdaPv _ZdlPvRKSt9nothrow_t _ZdaPvRKSt9nothrow_t _ZdlPvm _ZdaPvm
                _ZdlPvSt11align_val_t _ZdaPvSt11align_val_t _ZdlPvmSt11align_val_t
                _ZdaPvmSt11align_val_t _ZdlPvSt11align_val_tRKSt9nothrow_t
                _ZdaPvSt11align_val_tRKSt9nothrow_t)
            target_link_options(${target} PRIVATE "LINKER:--export-dynamic-symbol=${symbol}")
        endforeach()
    endif()

    # Inside a build tree the tools are built before the program they run on.
    foreach(tool rdstore rddebugdata)
        get_target_property(built RudevuDid::${tool} ALIASED_TARGET)
        if(built)
            add_dependencies(${target} ${built})
        endif()
    endforeach()

    set(objcopy "${CMAKE_OBJCOPY}")
    if(NOT objcopy)
        set(objcopy objcopy)
    endif()
    set(debug_data "${CMAKE_CURRENT_BINARY_DIR}/${target}.rdd")
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND $<TARGET_FILE:RudevuDid::rddebugdata> $<TARGET_FILE:${target}> ${debug_data}
        COMMAND $<TARGET_FILE:RudevuDid::rdstore> --objcopy ${objcopy} --debug-data ${debug_data}
            "--version=$<IF:$<BOOL:$<TARGET_PROPERTY:${target},VERSION>>,$<TARGET_PROPERTY:${target},VERSION>,${PROJECT_VERSION}>"
            $<TARGET_FILE:${target}> ${ARG_OPTIONS}
        COMMENT "Writing the reporter's stored block of ${target}"
        VERBATIM)
endfunction()

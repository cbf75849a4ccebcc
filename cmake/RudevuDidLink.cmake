# rudevudid_link(target [OPTIONS Name=value...])
#
# Makes `target` (an executable) carry the exception reporter; this is the whole recipe:
# - links rudevudid_live whole: nothing of the program refers to the reporter's start-up
#   constructor, which a plain static link would leave out;
# - puts the interposed runtime functions and the reporter's entries into the program's dynamic
#   symbol table, so that the runtime libraries and the program's own libraries reach them;
# - links the leak-tracking memory manager whole and exports its allocation functions, which
#   replace glibc's for the whole process; they only track when the stored block turns tracking
#   on (rdstore --leak-flags), and a sanitizer build (SANITIZE) leaves them out;
# - builds the program with frame pointers, which the reporter's recorded stacks follow;
# - after each link, runs the build step: rddebugdata turns the program's DWARF into its own
#   line tables, and rdstore writes the stored block (the default options changed by the
#   OPTIONS given, in the `rdopts` form, and those line tables) into an RDDATA section. Without
#   a stored block the reporter stays inert.
#
# Works the same inside this tree, in a project that adds it with add_subdirectory, and with
# an installed copy found by find_package(RudevuDid): each provides the RudevuDid:: targets.
function(rudevudid_link target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "OPTIONS")
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "rudevudid_link: unexpected arguments: ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    foreach(needed RudevuDid::rudevudid_live RudevuDid::rdstore RudevuDid::rddebugdata)
        if(NOT TARGET ${needed})
            message(FATAL_ERROR "rudevudid_link: ${needed} is not defined: add the reporter "
                "with add_subdirectory or find_package(RudevuDid) first")
        endif()
    endforeach()

    target_link_libraries(${target} PRIVATE
        "$<LINK_LIBRARY:WHOLE_ARCHIVE,RudevuDid::rudevudid_live>")
    foreach(symbol __cxa_throw __cxa_end_catch pthread_create
            ExceptionManager RudevuDid_CallCreateThread RudevuDid_CallExitThread)
        target_link_options(${target} PRIVATE "LINKER:--export-dynamic-symbol=${symbol}")
    endforeach()
    target_compile_options(${target} PRIVATE -fno-omit-frame-pointer)

    if(TARGET RudevuDid::rudevudid_leaks AND NOT SANITIZE)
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
            $<TARGET_FILE:${target}> ${ARG_OPTIONS}
        COMMENT "Writing the reporter's stored block of ${target}"
        VERBATIM)
endfunction()

include_guard(GLOBAL)

# _rudevudid_linked_target(item out): the target of this tree that one entry of a target's link
# libraries names (through $<LINK_ONLY:...>, $<LINK_LIBRARY:...,...> and aliases), or "" for
# anything else: a system library, an imported target, a flag.
function(_rudevudid_linked_target item out)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    string(REGEX REPLACE "^\\$<LINK_LIBRARY:[A-Z_]+,(.*)>$" "\\1" item "${item}")
    set(${out} "" PARENT_SCOPE)
    if(NOT TARGET "${item}")
        return()
    endif()
    get_target_property(aliased ${item} ALIASED_TARGET)
    if(aliased)
        set(item ${aliased})
    endif()
    get_target_property(imported ${item} IMPORTED)
    if(NOT imported)
        set(${out} ${item} PARENT_SCOPE)
    endif()
endfunction()

# rudevudid_libraries(out): the reporter's libraries that a program carries: rudevudid_live,
# the leak manager rudevudid_leaks, the Screenshot component rudevudid_screenshot
# (rudevudid_link links these whole) and every library of this tree in their link closure,
# gathered so that a library added to the reporter later counts as well. Call once the
# reporter's targets are defined.
function(rudevudid_libraries out)
    set(libraries "")
    set(pending rudevudid_live)
    foreach(whole rudevudid_leaks rudevudid_screenshot)
        if(TARGET ${whole})
            list(APPEND pending ${whole})
        endif()
    endforeach()
    while(pending)
        list(POP_FRONT pending library)
        if(library IN_LIST libraries)
            continue()
        endif()
        list(APPEND libraries ${library})
        get_target_property(direct ${library} LINK_LIBRARIES)
        get_target_property(interface ${library} INTERFACE_LINK_LIBRARIES)
        foreach(item IN LISTS direct interface)
            _rudevudid_linked_target("${item}" dependency)
            if(dependency)
                list(APPEND pending ${dependency})
            endif()
        endforeach()
    endwhile()
    set(${out} ${libraries} PARENT_SCOPE)
endfunction()

# Read by cpack for each generator. For the Debian package, adds to Depends the
# packages that own what the binary loads or reads at run time without linking
# it: the sonames in CPACK_CUELANTERN_DLOPEN_SONAMES, with the minimum version
# from the owning package's shlibs file as dpkg-shlibdeps would give it, and
# the files in CPACK_CUELANTERN_RUNTIME_FILES.

if (NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()

function (cuelantern_owning_package pattern outVar)
    execute_process (COMMAND dpkg-query --search ${pattern}
                     OUTPUT_VARIABLE owners
                     RESULT_VARIABLE result
                     ERROR_QUIET)

    if (NOT result EQUAL 0)
        message (FATAL_ERROR "No installed package owns ${pattern}: install it to build the package")
    endif()

    # "libx11-6:amd64: /usr/lib/x86_64-linux-gnu/libX11.so.6". The name keeps
    # its architecture for dpkg-query, which finds a bare name ambiguous once
    # another architecture's instance is installed too.
    string (REGEX MATCH "^([^:, ]+)(:[a-z0-9-]+)?:" owner "${owners}")
    set (${outVar} ${CMAKE_MATCH_1}${CMAKE_MATCH_2} PARENT_SCOPE)
endfunction()

# The dependency the package's shlibs file declares for a soname, or the bare
# package name when it declares none.
function (cuelantern_shlibs_dependency package soname outVar)
    string (REGEX REPLACE "^(.+)\\.so\\.(.+)$" "\\1 \\2 " shlibsKey ${soname})

    execute_process (COMMAND dpkg-query --control-path ${package} shlibs
                     OUTPUT_VARIABLE shlibsFile
                     OUTPUT_STRIP_TRAILING_WHITESPACE
                     ERROR_QUIET)

    string (REGEX REPLACE ":.*" "" dependency ${package})

    if (shlibsFile)
        file (STRINGS ${shlibsFile} entries)

        foreach (entry IN LISTS entries)
            string (FIND "${entry}" "${shlibsKey}" position)

            if (position EQUAL 0)
                string (LENGTH "${shlibsKey}" keyLength)
                string (SUBSTRING "${entry}" ${keyLength} -1 dependency)
                break()
            endif()
        endforeach()
    endif()

    set (${outVar} "${dependency}" PARENT_SCOPE)
endfunction()

set (depends ${CPACK_DEBIAN_PACKAGE_DEPENDS})

foreach (soname IN LISTS CPACK_CUELANTERN_DLOPEN_SONAMES)
    cuelantern_owning_package ("*/${CPACK_CUELANTERN_MULTIARCH}/${soname}" package)
    cuelantern_shlibs_dependency (${package} ${soname} dependency)
    list (APPEND depends "${dependency}")
endforeach()

foreach (path IN LISTS CPACK_CUELANTERN_RUNTIME_FILES)
    cuelantern_owning_package (${path} package)
    string (REGEX REPLACE ":.*" "" package ${package})
    list (APPEND depends ${package})
endforeach()

list (REMOVE_DUPLICATES depends)
list (JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
message (STATUS "Depends besides the linked libraries: ${CPACK_DEBIAN_PACKAGE_DEPENDS}")

# tarnex_hardening_flags(COMPILE LINK): the hardening flags of the distribution, as lists.
#
# From dpkg-buildflags (DEB_BUILD_MAINT_OPTIONS=hardening=+all) when it is installed: only the
# hardening part of its CPPFLAGS, CXXFLAGS and LDFLAGS (stack protector, stack clash and control
# flow protection, FORTIFY, format checks, RELRO, BIND_NOW); the optimisation, debug and path
# flags stay the build type's. Without it, the same set as Debian 12 gives it.
function(tarnex_hardening_flags compile_var link_var)
  set(compile -fstack-protector-strong -D_FORTIFY_SOURCE=2 -Wformat -Werror=format-security)
  set(link -Wl,-z,relro -Wl,-z,now)
  find_program(TARNEX_DPKG_BUILDFLAGS dpkg-buildflags)
  if(TARNEX_DPKG_BUILDFLAGS)
    set(found_compile "")
    set(found_link "")
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${TARNEX_DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
      if(NOT rc EQUAL 0)
        continue()
      endif()
      separate_arguments(flags UNIX_COMMAND "${flags}")
      foreach(flag IN LISTS flags)
        if(flag MATCHES "^-fstack-protector|^-fstack-clash-protection$|^-fcf-protection|^-mbranch-protection|^-D_FORTIFY_SOURCE|^-Wformat|^-Werror=format-security$")
          list(APPEND found_compile ${flag})
        elseif(flag MATCHES "^-Wl,-z,(relro|now)$")
          list(APPEND found_link ${flag})
        endif()
      endforeach()
    endforeach()
    if(found_compile AND found_link)
      set(compile ${found_compile})
      set(link ${found_link})
    endif()
  endif()
  list(REMOVE_DUPLICATES compile)
  list(REMOVE_DUPLICATES link)
  set(${compile_var} ${compile} PARENT_SCOPE)
  set(${link_var} ${link} PARENT_SCOPE)
endfunction()

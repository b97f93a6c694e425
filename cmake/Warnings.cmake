# Warnings target linked privately into every target of the project.
add_library(quib_warnings INTERFACE)
target_compile_options(quib_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                               -Wno-sign-conversion)
option(QUIB_WERROR "Treat warnings as errors" OFF)
if(QUIB_WERROR)
  target_compile_options(quib_warnings INTERFACE -Werror)
endif()

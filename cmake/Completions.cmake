# Writes the completion scripts that the built tool prints into DIRECTORY:
#   cmake -DTOOL=path/to/quib-inline -DDIRECTORY=dir -P Completions.cmake
# bash loads DIRECTORY/NAME for command NAME as it is. zsh loads a function from
# a file _NAME whose first line names the command and whose body completes; the
# tool's script defines the completion function and binds it, so the file adds
# that line and a call of the function for the first completion.
get_filename_component(name ${TOOL} NAME)

function(print_help format output)
  execute_process(COMMAND ${TOOL} --help=${format} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${TOOL} --help=${format} failed: ${status}")
  endif()
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

print_help(bash bash_script)
file(WRITE ${DIRECTORY}/${name} "${bash_script}")

print_help(zsh zsh_script)
if(NOT zsh_script MATCHES "compdef ([A-Za-z0-9_]+) ")
  message(FATAL_ERROR "no completion function in the output of ${TOOL} --help=zsh")
endif()
file(WRITE ${DIRECTORY}/_${name} "#compdef ${name}\n${zsh_script}${CMAKE_MATCH_1} \"$@\"\n")

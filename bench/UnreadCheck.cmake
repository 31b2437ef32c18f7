# Runs twinsift-bench's exact scan on a folder of two copies of a photo and a file that is no
# picture, then on a folder of files that are no pictures, and checks that its JSON counts the files
# it could not read ("unread") and that it fails when it could read none of the files it was given.
# -DBENCH=path of twinsift-bench, -DPHOTO=a small JPEG, -DWORK=an empty folder for the run.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/some" "${WORK}/none")
configure_file("${PHOTO}" "${WORK}/some/a.jpg" COPYONLY)
configure_file("${PHOTO}" "${WORK}/some/b.jpg" COPYONLY)
file(WRITE "${WORK}/some/note.png" "no picture at all")
file(WRITE "${WORK}/none/first.png" "no picture at all")
file(WRITE "${WORK}/none/second.jpg" "no picture either")

function(scan folder expected_files expected_unread expected_success)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env XDG_DATA_HOME=${WORK}/data ${BENCH} --exact --min-size 0 ${folder}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
  string(JSON files ERROR_VARIABLE problem GET "${out}" files)
  if(problem)
    message(FATAL_ERROR "standard output is not the scan's JSON (${problem}):\n${out}\n${err}")
  endif()
  string(JSON unread GET "${out}" unread)
  if(NOT files EQUAL expected_files OR NOT unread EQUAL expected_unread)
    message(FATAL_ERROR "${folder}: ${files} files read and ${unread} unread, expected ${expected_files} and "
                        "${expected_unread}:\n${out}\n${err}")
  endif()
  if(expected_success AND NOT status EQUAL 0)
    message(FATAL_ERROR "${folder}: exit status ${status}, expected 0:\n${err}")
  endif()
  if(NOT expected_success AND status EQUAL 0)
    message(FATAL_ERROR "${folder}: exit status 0 for a scan that read none of its files:\n${err}")
  endif()
endfunction()

scan("${WORK}/some" 2 1 TRUE)
scan("${WORK}/none" 0 2 FALSE)

# The layer check over small made-up trees: each case writes a tree of subsystems and its declared graph,
# runs the check and asserts that it passes or fails naming the fault.
#   cmake -DCHECK=<CheckLayers.cmake> -DWORK=<scratch folder> -P CheckLayersTest.cmake
cmake_minimum_required(VERSION 3.20)

set(failures "")

# write_tree(<case> <file>=<included paths, "|" between them> ...): one file per argument, including the
# paths after its "=".
function(write_tree case)
  file(REMOVE_RECURSE ${WORK}/${case})
  foreach(entry ${ARGN})
    string(FIND "${entry}" "=" at)
    string(SUBSTRING "${entry}" 0 ${at} file)
    math(EXPR after "${at} + 1")
    string(SUBSTRING "${entry}" ${after} -1 includes)
    string(REPLACE "|" ";" includes "${includes}")
    set(text "// made up\n")
    foreach(path ${includes})
      string(APPEND text "#include \"${path}\"\n")
    endforeach()
    file(WRITE ${WORK}/${case}/src/${file} "${text}")
  endforeach()
endfunction()

# expect(<case> <graph text> PASS | FAIL <text the report must hold>...)
function(expect case graph)
  file(WRITE ${WORK}/${case}/graph.cmake "${graph}")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK}/${case}/src -DPREFIX=game/ -DGRAPH=${WORK}/${case}/graph.cmake
                          -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  cmake_parse_arguments(E "PASS" "" "FAIL" ${ARGN})
  if(E_PASS AND NOT result EQUAL 0)
    list(APPEND failures "${case}: expected a pass, got:\n${out}")
  elseif(NOT E_PASS)
    if(result EQUAL 0)
      list(APPEND failures "${case}: expected a failure, the check passed")
    endif()
    foreach(text ${E_FAIL})
      string(FIND "${out}" "${text}" at)
      if(at EQUAL -1)
        list(APPEND failures "${case}: the report lacks \"${text}\":\n${out}")
      endif()
    endforeach()
  endif()
  set(failures ${failures} PARENT_SCOPE)
endfunction()

# Three layers, each using the ones below it, one of them through two folders: clean.
set(layered "set(SV_LAYERS base world top)
set(SV_LAYER_base_FOLDERS base)
set(SV_LAYER_world_FOLDERS ghost player)
set(SV_LAYER_world_DEPS base)
set(SV_LAYER_top_FOLDERS top)
set(SV_LAYER_top_DEPS base world)
")
write_tree(layered base/Vocab.h=engine/App.h
           ghost/Ghost.h=game/base/Vocab.h|game/player/Player.h player/Player.cpp=game/ghost/Ghost.h
           top/Top.cpp=game/ghost/Ghost.h|game/base/Vocab.h|<vector>)
expect(layered "${layered}" PASS)

# The lowest layer reaching up: the include names a subsystem it does not declare.
write_tree(undeclared base/Vocab.h=game/ghost/Ghost.h ghost/Ghost.h= top/Top.cpp=)
expect(undeclared "${layered}"
       FAIL "base/Vocab.h includes \"game/ghost/Ghost.h\", but base does not declare world")

# Declared both ways round a ring of three: the cycle is named whole, in its order.
write_tree(ring a/A.h=game/b/B.h b/B.h=game/c/C.h c/C.h=game/a/A.h)
expect(ring "set(SV_LAYERS a b c)
set(SV_LAYER_a_FOLDERS a)
set(SV_LAYER_a_DEPS b)
set(SV_LAYER_b_FOLDERS b)
set(SV_LAYER_b_DEPS c)
set(SV_LAYER_c_FOLDERS c)
set(SV_LAYER_c_DEPS a)
" FAIL "cycle: a -> b -> c -> a")

# Two separate cycles are both named, and a subsystem only hanging below one is not in it.
write_tree(two a/A.h= b/B.h= c/C.h= d/D.h= e/E.h=)
expect(two "set(SV_LAYERS a b c d e)
set(SV_LAYER_a_FOLDERS a)
set(SV_LAYER_a_DEPS b e)
set(SV_LAYER_b_FOLDERS b)
set(SV_LAYER_b_DEPS a)
set(SV_LAYER_c_FOLDERS c)
set(SV_LAYER_c_DEPS d)
set(SV_LAYER_d_FOLDERS d)
set(SV_LAYER_d_DEPS c)
set(SV_LAYER_e_FOLDERS e)
" FAIL "cycle: a -> b -> a" "cycle: c -> d -> c" "(2)")

# What escapes the rules: a folder nobody declares, a declared subsystem or folder that does not exist, a
# header of the whole, and a path that climbs out of its folder.
write_tree(escapes base/Vocab.h=game/Registration.h|../top/Top.h stray/Stray.cpp= top/Top.cpp=game/stray/Stray.h)
expect(escapes "set(SV_LAYERS base top)
set(SV_LAYER_base_FOLDERS base)
set(SV_LAYER_top_FOLDERS top gone)
set(SV_LAYER_top_DEPS base ghost)
" FAIL "top declares folder gone, which does not exist" "folder stray has sources but no subsystem declares it" "top declares ghost, which is no subsystem"
     "base/Vocab.h includes \"game/Registration.h\", which belongs to no subsystem"
     "base/Vocab.h includes \"../top/Top.h\""
     "top/Top.cpp includes \"game/stray/Stray.h\", which no subsystem declares")

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "layer check: every case as expected")

# The clang build of the engine and its fuzz harnesses (TOLLVANE_FUZZ): libFuzzer with
# AddressSanitizer and UndefinedBehaviorSanitizer. clang has no GBK execution character set,
# so the sources that hold system texts are compiled from copies whose literals gbk_literals
# has turned into GBK escapes: the same bytes as the g++ build's.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TOLLVANE_FUZZ needs clang: configure with CXX=clang++ CC=clang")
endif()

# Made before the sanitizer flags below, so the converter itself runs plain.
add_executable(gbk_literals ${CMAKE_SOURCE_DIR}/tests/fuzz/gbk_literals.cpp)

add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

function(tollvane_gbk_literals target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(converted)
  foreach(src ${sources})
    if(NOT IS_ABSOLUTE ${src})
      set(src ${dir}/${src})
    endif()
    if(src MATCHES "\\.cpp$")
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
      set(out ${CMAKE_BINARY_DIR}/gbk/${rel})
      get_filename_component(outDir ${out} DIRECTORY)
      add_custom_command(OUTPUT ${out}
                         COMMAND ${CMAKE_COMMAND} -E make_directory ${outDir}
                         COMMAND gbk_literals ${src} ${out}
                         DEPENDS gbk_literals ${src}
                         COMMENT "GBK texts of ${rel}")
      list(APPEND converted ${out})
    else()
      list(APPEND converted ${src})
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${converted})
  # A converted copy finds its neighbours' headers where the original would.
  target_include_directories(${target} PRIVATE ${dir})
endfunction()

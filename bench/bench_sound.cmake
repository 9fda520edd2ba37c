# The sound device's onset and idle cost. It holds no system texts, and <chrono> does not
# compile for GBK texts.
pkg_check_modules(SDL2_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)
target_link_libraries(bench_sound PRIVATE tollvane_platform_sdl PkgConfig::SDL2_MIXER)
get_target_property(bench_sound_options bench_sound COMPILE_OPTIONS)
list(REMOVE_ITEM bench_sound_options -finput-charset=UTF-8 -fexec-charset=GBK)
set_target_properties(bench_sound PROPERTIES COMPILE_OPTIONS "${bench_sound_options}")

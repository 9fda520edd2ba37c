# The index benchmark compares with an indexed UPDATE of SQLite.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
target_link_libraries(bench_index PRIVATE PkgConfig::SQLITE3)

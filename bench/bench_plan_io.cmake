# bench_plan_io compares the engine with SQLite on the same plan.
find_package(SQLite3 REQUIRED)
target_link_libraries(bench_plan_io PRIVATE tollvane_resources SQLite::SQLite3)

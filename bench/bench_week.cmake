# bench_week runs a virtual week of the application on the simulated backend.
target_link_libraries(bench_week PRIVATE tollvane_app tollvane_platform_sim)

# bench_scheduler runs the application's scheduler tick on the simulated backend.
target_link_libraries(bench_scheduler PRIVATE tollvane_app tollvane_platform_sim)

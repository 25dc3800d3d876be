# linktest's benchmark: the cost of one transaction on a pseudo-terminal
# against a peer that answers at once. Included by bench/CMakeLists.txt.
find_package(benchmark QUIET)
find_package(Threads REQUIRED)

if(benchmark_FOUND AND TARGET linktest_lib)
  add_executable(linktest_bench ${CMAKE_CURRENT_LIST_DIR}/linktest_bench.cpp)
  target_link_libraries(linktest_bench PRIVATE linktest_lib benchmark::benchmark Threads::Threads)
else()
  message(STATUS "Google Benchmark or linktest_lib missing: linktest_bench is not built")
endif()

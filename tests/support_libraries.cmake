# The shared test ground in tiers, from the tests' tree or (without the tests) the benches' that
# use the stand-in's account set-up. `tolvik_tests_dir` names the tests' source folder.
find_package(GTest REQUIRED)

# Shared test ground in tiers, each linking only the product layers its programs test, so a change
# in a higher layer neither rebuilds nor relinks the programs below it:
# - tolvik_test_base: the process set-up, clocks and waits, id and participant helpers (models);
# - tolvik_test_platform: the platform fakes (host channels, secure store, a notification server);
# - tolvik_test_support: fakes, fixtures and the stand-in (up to the providers);
# - tolvik_test_support_ui: the widgets, screens and app, with a QApplication main.
# The base carries the precompiled header the tiers up to the providers reuse.
set(support_base_srcs support/test_process.cpp support/test_process.h
  support/throwaway_storage.cpp support/throwaway_storage.h
  support/wait_for_task.cpp support/wait_for_task.h support/fakes/fake_clock.cpp support/fakes/fake_clock.h
  support/common_comparisons.cpp support/common_comparisons.h
  support/pump_until.h support/record_ids.h support/test_participants.h support/fixtures/agent_reply_fixture.h)
list(TRANSFORM support_base_srcs PREPEND ${tolvik_tests_dir}/)
add_library(tolvik_test_base STATIC ${support_base_srcs})
target_include_directories(tolvik_test_base PUBLIC ${tolvik_tests_dir} ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(tolvik_test_base PUBLIC tolvik_models GTest::gtest GTest::gmock Qt6::Test)
# The process set-up makes SQLite's default VFS one that skips flushes (support/throwaway_storage.h).
target_link_libraries(tolvik_test_base PRIVATE SQLiteCpp)
tolvik_apply_defaults(tolvik_test_base)
target_precompile_headers(tolvik_test_base PRIVATE ${TOLVIK_PCH_HEADERS} ${TOLVIK_TEST_PCH_HEADERS})

set(support_platform_srcs support/fakes/recording_host_channels.cpp support/fakes/recording_host_channels.h
  support/fakes/fake_secure_store.cpp support/fakes/fake_secure_store.h
  support/fakes/stub_notification_server.cpp support/fakes/stub_notification_server.h
  support/fakes/fake_screen_cast_portal.cpp support/fakes/fake_screen_cast_portal.h
  support/fakes/fake_tracker_session.cpp support/fakes/fake_tracker_session.h)
list(TRANSFORM support_platform_srcs PREPEND ${tolvik_tests_dir}/)
add_library(tolvik_test_platform STATIC ${support_platform_srcs})
target_link_libraries(tolvik_test_platform PUBLIC tolvik_test_base tolvik_platform)
tolvik_apply_defaults(tolvik_test_platform)
target_precompile_headers(tolvik_test_platform REUSE_FROM tolvik_test_base)

file(GLOB_RECURSE support_srcs CONFIGURE_DEPENDS ${tolvik_tests_dir}/support/*.cpp ${tolvik_tests_dir}/support/*.h)
list(FILTER support_srcs EXCLUDE REGEX "/support/(ui/|test_main[a-z_]*\\.cpp$)")
list(REMOVE_ITEM support_srcs ${support_base_srcs} ${support_platform_srcs})
add_library(tolvik_test_support STATIC ${support_srcs})
target_link_libraries(tolvik_test_support PUBLIC tolvik_test_platform tolvik_providers tolvik_devbackend_lib)
tolvik_apply_defaults(tolvik_test_support)
target_precompile_headers(tolvik_test_support REUSE_FROM tolvik_test_base)


# The browser pane on the real QtWebEngine, offscreen, against a small server of its own on loopback.
add_executable(tst_webenginebrowser ${CMAKE_CURRENT_LIST_DIR}/tst_webenginebrowser.cpp)
target_link_libraries(tst_webenginebrowser PRIVATE tallywick_browser Qt6::HttpServer Qt6::Test)
add_test(NAME e2e.tst_webenginebrowser COMMAND tst_webenginebrowser)
set_tests_properties(e2e.tst_webenginebrowser PROPERTIES TIMEOUT 300 LABELS e2e
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=qt.webenginecontext.info=false")

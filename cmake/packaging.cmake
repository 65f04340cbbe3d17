# Where `make install` and the package put the game.
install(TARGETS krawls RUNTIME DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/doc/krawls.6 DESTINATION share/man/man6)
install(FILES ${PROJECT_SOURCE_DIR}/doc/krawls.desktop DESTINATION share/applications)

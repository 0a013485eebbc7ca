# Fuzzers of the application shell: INI parsing and the language tables.
rct_fuzzer(app_ini LINKS rct_app)
rct_fuzzer(app_language LINKS rct_app)

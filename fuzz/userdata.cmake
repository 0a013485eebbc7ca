# The user-data readers: own database, learned codes, history, own-format IR
# text and Pronto files.
rct_fuzzer(userdata_my_database LINKS rct_userdata)
rct_fuzzer(userdata_learned_codes LINKS rct_userdata)
rct_fuzzer(userdata_history LINKS rct_userdata)
rct_fuzzer(userdata_ir_text LINKS rct_userdata)
rct_fuzzer(userdata_pronto_file LINKS rct_userdata)
# The .ir signal-file parser has its own list, userdata_ir.cmake.

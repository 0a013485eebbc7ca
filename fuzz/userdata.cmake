# The user-data readers: own database, learned codes, history, own-format IR
# text and Pronto files.
rct_fuzzer(userdata_my_database LINKS rct_userdata)
rct_fuzzer(userdata_learned_codes LINKS rct_userdata)
rct_fuzzer(userdata_history LINKS rct_userdata)
rct_fuzzer(userdata_ir_text LINKS rct_userdata)
rct_fuzzer(userdata_pronto_file LINKS rct_userdata)
# The .ir signal-file parser, when its fuzzer is there.
if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/userdata_ir_file.cpp")
  rct_fuzzer(userdata_ir_file LINKS rct_userdata)
endif()

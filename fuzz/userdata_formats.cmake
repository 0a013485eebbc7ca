# Readers (and writers) of the other tools' IR files: lircd.conf, CSV code
# lists, kernel keymaps, Girr.
rct_fuzzer(userdata_lircd_conf LINKS rct_userdata)
rct_fuzzer(userdata_code_list LINKS rct_userdata)
rct_fuzzer(userdata_keymap LINKS rct_userdata)
rct_fuzzer(userdata_girr LINKS rct_userdata)

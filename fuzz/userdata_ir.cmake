# The ".ir" signal file reader, writer and protocol mapping.
rct_fuzzer(userdata_ir_file LINKS rct_userdata)

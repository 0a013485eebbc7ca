# Fuzzers of the protocol library file and of the protocol tree stream.
rct_fuzzer(protocol_library_payload LINKS rct_protocol)
rct_fuzzer(protocol_library_file LINKS rct_protocol)
rct_fuzzer(protocol_tree LINKS rct_protocol)

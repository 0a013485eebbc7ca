# Fuzzers of the protocol engine's text and number conversions and of the
# formula evaluator.
rct_fuzzer(protocol_conversions LINKS rct_protocol)
rct_fuzzer(protocol_expression LINKS rct_protocol)

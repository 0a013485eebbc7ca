# The device link: learned-signal frames from report streams, and the transfer
# engine's handling of whatever the remote replies.
rct_fuzzer(device_input LINKS rct_device)
rct_fuzzer(device_replies LINKS rct_device)

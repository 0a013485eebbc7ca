# Key layout template reader (with the remote header and key record readers).
rct_fuzzer(device_template LINKS rct_device_data)

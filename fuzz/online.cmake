# Online services: the update server's list "up.txt" and the message files.
rct_fuzzer(online_up_list LINKS rct_online)
rct_fuzzer(online_messages LINKS rct_online)

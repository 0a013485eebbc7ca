# Catalogue data parsers: remote index, catalogue file, key data.
rct_fuzzer(catalogue_remote_index LINKS rct_catalogue)
rct_fuzzer(catalogue_catalogue LINKS rct_catalogue)
rct_fuzzer(catalogue_key_data LINKS rct_catalogue)

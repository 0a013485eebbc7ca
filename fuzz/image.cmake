# The device image reader: key-data areas, image headers and protocol lists as
# a read might bring them back, against the test and image test protocols.
rct_fuzzer(image_reader LINKS rct_waveform)

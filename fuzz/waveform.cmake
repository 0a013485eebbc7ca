# Identification of arbitrary duration lists and carriers against the test
# protocols, and conversion of arbitrary Pronto texts.
rct_fuzzer(waveform_identify LINKS rct_waveform)
rct_fuzzer(waveform_pronto LINKS rct_waveform)

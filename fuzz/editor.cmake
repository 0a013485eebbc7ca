# The remote editor's own file: the undo and redo steps a front end keeps
# beside the remote being edited.
rct_fuzzer(editor_undo_history LINKS rct_editor)

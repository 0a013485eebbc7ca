#pragma once
// The editor's headers as the windows include them. Qt defines `slots` as a
// keyword macro, and the remote record has a member of that name, so the
// macro is suspended while the editor's headers are read.

#pragma push_macro("slots")
#undef slots
#include "context/app_context.h"
#include "editor/catalogue_browser.h"
#include "editor/device_session.h"
#include "editor/editor_types.h"
#include "editor/enabling.h"
#include "editor/importer.h"
#include "editor/remote_editor.h"
#include "editor/remote_link.h"
#include "editor/signal_view_data.h"
#pragma pop_macro("slots")

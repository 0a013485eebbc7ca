#pragma once
// The editor's headers as the windows include them.

#include "context/app_context.h"
#include "editor/catalogue_browser.h"
#include "editor/device_session.h"
#include "editor/editor_types.h"
#include "editor/enabling.h"
#include "editor/importer.h"
#include "editor/program_run.h"
#include "editor/remote_editor.h"
#include "editor/remote_link.h"
#include "editor/signal_view_data.h"
#include "editor/simulated_key_press.h"

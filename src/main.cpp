// rctools: the desktop program.
#include "ui/desktop_program.h"

int main(int argc, char** argv) {
  return rct::ui::RunDesktopProgram(argc, argv);
}

#include "ui/U_Dark.h"

#include "persist/U_Config.h"

void ApplyTheme() {
  // The themes themselves are still to come: every choice shows the style's
  // own colours for now.
}

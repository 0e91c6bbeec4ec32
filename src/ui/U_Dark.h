// The window theme: light, dark, or following the desktop's colour scheme
// (TCfgEMU.Dark: 0 "Light", 1 "Dark", 2 "System").
#pragma once

// Applies the theme chosen in TCfgEMU.Dark to the whole application.
void ApplyTheme();

// The window tests load fonts (menus, tool tips). Fontconfig keeps its
// configuration and caches for the life of the process and Qt never asks it
// to free them, which LeakSanitizer reports at exit; they are no leak of p16.
// On a real X server the same holds for the session bus connection of Qt's
// platform (libdbus).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

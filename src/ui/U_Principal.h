// The main window as the debugger's windows reach it, without its class (the
// main window opens the debugger, not the other way round). Before the main
// window exists, and once it has gone, these do nothing and answer nullptr or false.
#pragma once

class QAction;
class QWidget;

// The main window itself (its place on the screen, its activation).
QWidget* MainWindow();
// Its "Debugger..." command (ADebug) and its start/stop command (APlay, F9).
QAction* MainDebuggerAction();
QAction* MainPlayAction();
// The grid of the debugger's overlay over the picture: whether it is drawn,
// and the choice (the picture is drawn again with it).
bool MainOverlayGrid();
void SetMainOverlayGrid(bool on);
// The picture is drawn again (the debugger's overlay comes or goes).
void RedrawMainPicture();
// The main window lets go of the keyboard, the mouse and full screen as when
// it is deactivated.
void MainWindowDeactivated();

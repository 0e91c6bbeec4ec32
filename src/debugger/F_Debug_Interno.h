// What the debugger window's files (F_Debug*.cpp) share and no other file
// uses: text from the machine's strings, the tool bars and their pictures,
// and the length of an instruction.
#pragma once

#include <QIcon>
#include <QString>
#include <QToolBar>
#include <cstdint>
#include <string>

#include "debugger/U_Z80_Debug.h"
#include "ui/M_Imagenes.h"

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

// Pictures of the main image list, and the debugger's own.
inline QIcon Picture(int n) { return DataModule1().Picture(n); }
inline QIcon Own(const char* name) { return QIcon(QStringLiteral(":/debugger/%1.svg").arg(name)); }

// A tool bar of small pictures, without captions, in one of the window's boxes.
inline QToolBar* NewToolBar(QWidget* box, const char* name) {
  auto* bar = new QToolBar(box);
  bar->setObjectName(name);
  bar->setIconSize(QSize(16, 16));
  bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  return bar;
}

// The length in bytes of the instruction at address, prefixes included.
inline uint16_t Length(uint16_t address) {
  std::string text;
  return static_cast<uint16_t>(Disassemble(address, text));
}

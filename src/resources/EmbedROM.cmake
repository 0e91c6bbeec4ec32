# Turns the assembled firmware into ROM_data.cpp: 65,536 bytes, padded with 0xFF.
file(SIZE "${INPUT}" size)
if(size GREATER 65536)
  message(FATAL_ERROR "The firmware is ${size} bytes long; the locked flash block holds 65536")
endif()
file(READ "${INPUT}" hex HEX)
math(EXPR pad "65536 - ${size}")
string(REPEAT "ff" ${pad} padding)
string(APPEND hex "${padding}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# 32 bytes per line keeps the generated file readable in a debugger
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n  " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from the firmware sources: do not edit.\n#include \"ROM.h\"\n\nconst uint8_t FirmwareROM[FirmwareROMSize] = {\n  ${bytes}\n};\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")

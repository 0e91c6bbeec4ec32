; ANSI.COM: a screen drawn with the ANSI (VT100) codes, then saved
; (SCREEN.TXT). Rows and columns count from 1 as ANSI does.
        org 0x0100
        jp Main
        include 'cpm.inc'
        include 'screen.inc'
Main:
        ld de,Screen
        call Print
        jp SaveScreen

ESC:    equ 27
Screen:
        defb "junk",ESC,"[2J",ESC,"[H"          ; clear all, home
        defb ESC,"[1;1H","TOP LEFT"
        defb ESC,"[6;11f","ABCDEF"
        defb ESC,"[3D","x"                      ; left three: ABCxEF
        defb ESC,"[9;11H","1"
        defb ESC,"[B","2"                       ; down
        defb ESC,"[2A","3"                      ; up two
        defb ESC,"[C","4"                       ; right
        defb ESC,"[11;1H","0123456789",ESC,"[11;6H",ESC,"[K"
        defb ESC,"[12;1H","0123456789",ESC,"[12;4H",ESC,"[1K"
        defb ESC,"[13;1H","whole line",ESC,"[2K","!"
        defb ESC,"[14;1H","column",ESC,"[20G","20"
        defb ESC,"[16;1H","norm",ESC,"[7m","REV",ESC,"[0m","norm"
        defb ESC,"[1;7mR",ESC,"[27mn",ESC,"[7m",ESC,"[m","n"
        defb ESC,"[18;1H","line A",ESC,"[19;1H","line B",ESC,"[20;1H","line C"
        defb ESC,"[18;1H",ESC,"[2L"             ; insert two
        defb ESC,"[20;1H",ESC,"[M"              ; delete line A's row
        defb ESC,"[24;75H","corner"             ; to the last column
        defb ESC,"[22;1H","saved",ESC,"[s",ESC,"[H",ESC,"[u","!"
        defb ESC,"[26;1H","cancel",ESC,"[3",0x18,"ed" ; CAN ends a sequence,
        defb ESC,"[9",ESC,"[26;20H","restart"   ; ESC starts another
        defb ESC,"[27;1H","keep this"
        defb ESC,"[28;1H","gone",ESC,"[29;1H","gone too"
        defb ESC,"[28;1H",ESC,"[J"              ; erase to the end of the screen
        defb ESC,"[?25l",ESC,"[?25h"            ; cursor off, on
        defb ESC,"[27;999H","@",ESC,"[99;2H","z" ; beyond the screen: its edges
        defb ESC,"[25;1H",ESC,"[>5q",ESC,"[1;2;3;4;5;6x","ignored",13,10,"$"

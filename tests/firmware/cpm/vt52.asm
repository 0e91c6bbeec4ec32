; VT52.COM: a screen drawn with the VT52 codes, then saved (SCREEN.TXT).
; Rows and columns below are the program's (row 0 is the console's row 1).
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
        defb ESC,"E"                            ; clear, home
        defb ESC,"Y",32+0,32+0,"TOP LEFT"
        defb ESC,"Y",32+23,32+74,"corner"      ; to the last column
        defb ESC,"Y",32+5,32+10,"ABCDEF"
        defb ESC,"D",ESC,"D",ESC,"D","x"        ; left three: ABCxEF
        defb ESC,"Y",32+8,32+10,"1"
        defb ESC,"B","2"                        ; down
        defb ESC,"A",ESC,"A","3"                ; up twice
        defb ESC,"C","4"                        ; right
        defb ESC,"Y",32+10,32+0,"0123456789"
        defb ESC,"Y",32+10,32+5,ESC,"K"         ; erase to the end of the line
        defb ESC,"Y",32+12,32+0,"erase me"
        defb ESC,"Y",32+12,32+3,ESC,"o"         ; erase to the start of the line
        defb ESC,"Y",32+13,32+0,"whole line",ESC,"l","!"
        defb ESC,"Y",32+15,32+0,"norm",ESC,"p","REV",ESC,"q","norm"
        defb ESC,"Y",32+17,32+0,"line A"
        defb ESC,"Y",32+18,32+0,"line B"
        defb ESC,"Y",32+19,32+0,"line C"
        defb ESC,"Y",32+17,32+0,ESC,"L"         ; insert: A B C go down
        defb ESC,"Y",32+19,32+2,ESC,"M"         ; delete B's row: C comes up
        defb ESC,"Y",32+21,32+0,"saved",ESC,"j"
        defb ESC,"H","H"                        ; home: HOP LEFT
        defb ESC,"k","!"                        ; back after "saved"
        defb ESC,"Y",32+26,32+0,"keep this"
        defb ESC,"Y",32+27,32+0,"gone"
        defb ESC,"Y",32+28,32+0,"gone too"
        defb ESC,"Y",32+27,32+0,ESC,"J"         ; erase to the end of the screen
        defb ESC,"Y",32+26,32+90,"@"            ; beyond the last column: the last
        defb ESC,"Y",32+40,32+1,"z"             ; beyond the last row: the last
        defb ESC,"Y",32+24,32+0,ESC,"f",ESC,"e",ESC,"Z","ignored",13,10,"$"

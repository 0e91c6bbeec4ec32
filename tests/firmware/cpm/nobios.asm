; NOBIOS.COM: writes over its BIOS jump table, then ends with BDOS
; function 0: the warm boot cannot go through WBOOT, and the program ends
; all the same.
        org 0x0100
        ld hl,0xFF00
        ld b,0x33
n_zero:
        ld (hl),0
        inc hl
        djnz n_zero
        ld de,Bye
        ld c,9
        call 5
        ld c,0
        jp 5
Bye:    defm "no BIOS left$"
